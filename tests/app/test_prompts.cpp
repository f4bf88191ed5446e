// Nothing lost: results not yet saved, and the rows of a test stopped part way, are offered
// for saving (Save / Discard / Cancel) before the window closes, a new document starts, a new
// test clears them or another file replaces them; a running test is not closed away without
// asking, and the rows it recorded are offered after it stops.
#include <functional>

#include <QFile>
#include <QtTest>

#include "BoxAnswers.h"
#include "ScriptedHost.h"
#include "TestDir.h"
#include "TestFrames.h"
#include "app/MainFrame.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"

namespace {

// A frame whose open dialog answers with a file.
class COpeningFrame : public CMainFrame {
public:
    using CMainFrame::CMainFrame;
    std::optional<QString> openAnswer;

protected:
    std::optional<QString> AskOpenFileName() override { return openAnswer; }
};

}  // namespace

class TestPrompts : public QObject {
    Q_OBJECT

    // A document as a completed test leaves it: a picture, results, not saved.
    static void Completed(CLumetryDoc& doc, const CTestFrame& picture) {
        QVERIFY(doc.m_image.SetFromDib(picture.Header()));
        doc.m_bMirrorFound = true;
        doc.m_bResults = true;
        doc.m_test.bResultsUnsaved = true;
    }

    // A document as a test stopped after two of its three steps leaves it: rows, no results.
    static void Stopped(CLumetryDoc& doc, const CTestFrame& picture) {
        QVERIFY(doc.m_image.SetFromDib(picture.Header()));
        doc.m_bMirrorFound = true;
        doc.m_nZones = 4;
        doc.m_nRocSteps = 3;
        doc.AllocateZoneArrays(false);
        doc.m_bTestRunning = true;
        for (int s = 0; s < 2; ++s) {
            doc.m_pRocAtStep[s] = 2399.5 + 0.05 * s;
            for (int z = 0; z < 4; ++z) doc.m_pRawData[z + s * 4] = 10 * s - z;
        }
        doc.m_test.nRecordedSteps = 2;
        doc.StopTest("Automatic Test stopped: the stand went away.");
        QVERIFY(!doc.m_bResults);
    }

private slots:
    void unsavedResultsAreOffered() {
        enum class EAction { Close, NewDocument, NewTest, Open };
        struct SCase {
            const char* name;
            EAction action;
            QMessageBox::StandardButton answer;
            bool giveName;    // Yes: the save dialog gets a name (else it is cancelled)
            bool goesOn;      // the action happened
            bool saved;
        };
        const SCase cases[] = {
            {"close, save", EAction::Close, QMessageBox::Save, true, true, true},
            {"close, save, save cancelled", EAction::Close, QMessageBox::Save, false, false, false},
            {"close, discard", EAction::Close, QMessageBox::Discard, false, true, false},
            {"close, cancel", EAction::Close, QMessageBox::Cancel, false, false, false},
            {"new document, save", EAction::NewDocument, QMessageBox::Save, true, true, true},
            {"new document, discard", EAction::NewDocument, QMessageBox::Discard, false, true, false},
            {"new document, cancel", EAction::NewDocument, QMessageBox::Cancel, false, false, false},
            {"new test, save", EAction::NewTest, QMessageBox::Save, true, true, true},
            {"new test, discard", EAction::NewTest, QMessageBox::Discard, false, true, false},
            {"new test, cancel", EAction::NewTest, QMessageBox::Cancel, false, false, false},
            {"open, discard", EAction::Open, QMessageBox::Discard, false, true, false},
            {"open, cancel", EAction::Open, QMessageBox::Cancel, false, false, false},
        };
        CInTempDir dir;
        QVERIFY(dir.Ok());
        const CTestFrame picture = UniformFrame(8, 4, 100);
        {
            // Another test's file to open.
            CScriptedHost host;
            CLumetryDoc other(host);
            other.m_nPause = 9;
            std::string error;
            QVERIFY(other.SaveFile(dir.Path("other.lum").toStdString(), &error));
        }
        const char* befores[] = {"closing the program", "starting a new document",
                                 "starting a new test", "loading another file"};
        for (const bool stopped : {false, true})
        for (const SCase& c : cases) {
            CScriptedHost host;
            CLumetryDoc doc(host);
            if (stopped) Stopped(doc, picture);
            else Completed(doc, picture);
            doc.m_strPathName = dir.Path("old.lum").toStdString();
            COpeningFrame frame(doc, host, nullptr);
            frame.openAnswer = dir.Path("other.lum");
            frame.show();
            // A document with a file saves to it; one without asks for a name.
            const QString saveAs = dir.Path(QString("saved-%1.lum").arg(&c - cases));
            if (c.action == EAction::NewDocument) doc.m_strPathName = saveAs.toStdString();
            else doc.m_strPathName.clear();
            if (c.giveName) host.saveNames.push_back(saveAs.toStdString());
            CBoxAnswers answers;
            answers.Push(c.answer);

            bool wentOn = false;
            switch (c.action) {
            case EAction::Close:
                wentOn = frame.close();
                break;
            case EAction::NewDocument:
                frame.Execute(kCmdFileNew);
                wentOn = doc.m_strPathName.empty();  // a new document drops the file
                break;
            case EAction::NewTest:
                frame.Execute(kCmdStartTest);
                wentOn = host.rocDialogs == 1;  // the test starts with the ROC input
                break;
            case EAction::Open:
                frame.Execute(kCmdFileOpen);
                wentOn = doc.m_nPause == 9;
                break;
            }
            QVERIFY2(wentOn == c.goesOn, c.name);
            QCOMPARE(answers.Seen().size(), size_t(1));
            QCOMPARE(answers.Seen()[0].text, stopped ? QString("The rows of the stopped test are not saved.")
                                                     : QString("The results of the test are not saved."));
            QCOMPARE(answers.Seen()[0].informative,
                     QString("Save them to a test data file before %1?").arg(befores[int(c.action)]));
            QCOMPARE(answers.Seen()[0].buttons.size(), qsizetype(3));
            QVERIFY2(QFile::exists(saveAs) == c.saved, c.name);
            if (c.saved) QVERIFY2(!doc.HasUnsavedTest(), c.name);
            // Cancel keeps everything: the rows (or results) and the question for next time.
            if (!c.goesOn) QVERIFY2(doc.HasUnsavedTest(), c.name);
            if (stopped && c.saved) {
                // The file holds the stopped test's rows, and loads again as that test.
                CScriptedHost h;
                CLumetryDoc loaded(h);
                std::string error;
                QVERIFY2(loaded.LoadFile(saveAs.toStdString(), &error), error.c_str());
                QCOMPARE(loaded.m_test.nRecordedSteps, 2);
                QCOMPARE(loaded.m_pRawData[4 + 3], 7);
            }
        }
    }

    void nothingAskedWhenNothingIsUnsaved() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        frame.show();
        CBoxAnswers answers;
        // Results saved (or none at all): no question.
        doc.m_bResults = true;
        doc.m_test.bResultsUnsaved = false;
        frame.Execute(kCmdFileNew);
        doc.m_bResults = false;
        doc.m_test.bResultsUnsaved = true;  // a test started since: its results are gone anyway
        QVERIFY(frame.close());
        QVERIFY(answers.Seen().empty());
    }

    void closingWhileATestRuns() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        frame.show();
        doc.m_bTestRunning = true;
        doc.m_nStep = 36;
        CBoxAnswers answers;
        answers.Push(QMessageBox::No);
        QVERIFY(!frame.close());
        QVERIFY(doc.m_bTestRunning);
        QCOMPARE(answers.Seen().back().text, QString("A test is running (Step 37 of 100)."));
        answers.Push(QMessageBox::Yes);
        QVERIFY(frame.close());
        QVERIFY(!doc.m_bTestRunning);
        QCOMPARE(answers.Seen().size(), size_t(2));
    }

    // Stopped while it ran, the test's rows are the document's: closing then asks about them,
    // and a Cancel keeps the window and the rows.
    void closingAfterStoppingARunningTestOffersItsRows() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        doc.m_nZones = 4;
        doc.m_nRocSteps = 3;
        doc.AllocateZoneArrays(false);
        CMainFrame frame(doc, host, nullptr);
        frame.show();
        doc.m_bTestRunning = true;
        doc.m_nStep = 1;
        doc.m_test.nRecordedSteps = 1;
        CBoxAnswers answers;
        answers.Push(QMessageBox::Yes);     // stop it
        answers.Push(QMessageBox::Cancel);  // ...but keep the rows
        QVERIFY(!frame.close());
        QVERIFY(!doc.m_bTestRunning);
        QCOMPARE(answers.Seen().size(), size_t(2));
        QCOMPARE(answers.Seen()[1].text, QString("The rows of the stopped test are not saved."));
        QCOMPARE(doc.m_test.nRecordedSteps, 1);
        answers.Push(QMessageBox::Discard);
        QVERIFY(frame.close());
        // A test started anew has no rows of its own yet: nothing to ask.
        doc.m_test.bRowsUnsaved = true;
        host.rocAnswers.push_back(std::nullopt);
        doc.OnStartTest();
        doc.OnAbortTest();
        QVERIFY(!doc.HasUnsavedTest());
    }
};

QTEST_MAIN(TestPrompts)
#include "test_prompts.moc"
