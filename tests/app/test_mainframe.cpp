// The main window's framework commands: caption, save and load with their messages, the
// recent-file list of four, and the new-document command.
#include <QAction>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "ScriptedHost.h"
#include "TestFrames.h"
#include "app/MainFrame.h"
#include "app/RecentFileList.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"

namespace {
// A frame whose open dialog the test answers.
class CAnsweredFrame : public CMainFrame {
public:
    using CMainFrame::CMainFrame;
    std::optional<QString> openAnswer;
    int abouts = 0;

protected:
    std::optional<QString> AskOpenFileName() override { return openAnswer; }
    void ShowAbout() override { ++abouts; }
};
}  // namespace

class TestMainFrame : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void captionFollowsTheDocument() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CAnsweredFrame frame(doc, host, nullptr);
        QCOMPARE(frame.windowTitle(), QString("Zonalyze - Automatic Lumetry Test"));

        // "Save Test Data" waits for a picture.
        frame.Execute(kCmdFileSaveAs);
        QVERIFY(host.saveRequests.empty());
        const CTestFrame picture = UniformFrame(8, 4, 100);
        QVERIFY(doc.m_image.SetFromDib(picture.Header()));

        // Save As of a name typed without extension: ".lum" appended, the title is its name.
        host.saveNames.push_back(Path("mirror1").toStdString());
        frame.Execute(kCmdFileSaveAs);
        QCOMPARE(host.saveRequests.back().filter,
                 std::string("Lumetry Test Data (*.lum)|*.lum|All Files (*.*)|*.*||"));
        QVERIFY(QFile::exists(Path("mirror1.lum")));
        QCOMPARE(QFile(Path("mirror1.lum")).size(), qint64(68));
        QCOMPARE(frame.windowTitle(), QString("mirror1.lum - Automatic Lumetry Test"));

        // Ctrl+S saves to the current file without asking.
        doc.m_nPause = 7;
        const size_t asked = host.saveRequests.size();
        frame.Execute(kCmdFileSave);
        QCOMPARE(host.saveRequests.size(), asked);

        // Ctrl+N keeps the state, drops the file name: the title goes back.
        frame.Execute(kCmdFileNew);
        QCOMPARE(frame.windowTitle(), QString("Zonalyze - Automatic Lumetry Test"));
        QCOMPARE(doc.m_nPause, 7);

        doc.m_nPause = 3;
        frame.openAnswer = Path("mirror1.lum");
        frame.Execute(kCmdFileOpen);
        QCOMPARE(doc.m_nPause, 7);
        QCOMPARE(frame.windowTitle(), QString("mirror1.lum - Automatic Lumetry Test"));
        QVERIFY(host.messages.empty());

        frame.Execute(kCmdAppAbout);
        QCOMPARE(frame.abouts, 1);
    }

    void fileErrorsAreReported() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CAnsweredFrame frame(doc, host, nullptr);
        QFile bad(Path("short.lum"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("\x01\x00\x00\x00\x05", 5);
        bad.close();
        QVERIFY(!frame.OpenDocumentFile(Path("short.lum")));
        QCOMPARE(host.messages.back(), std::string("Unexpected file format."));

        QVERIFY(!frame.OpenDocumentFile(Path("missing.lum")));
        QVERIFY(QString::fromStdString(host.messages.back()).startsWith("Failed to open document.\n"));
        QVERIFY(QString::fromStdString(host.messages.back()).contains("missing.lum"));
        QVERIFY(frame.RecentFiles().IsEmpty());
        QCOMPARE(frame.windowTitle(), QString("Zonalyze - Automatic Lumetry Test"));

        host.saveNames.push_back(Path("no/such/dir/x.lum").toStdString());
        QVERIFY(!frame.OnFileSaveAs());
        QVERIFY(QString::fromStdString(host.messages.back()).startsWith("Failed to save document.\n"));
        QCOMPARE(frame.windowTitle(), QString("Zonalyze - Automatic Lumetry Test"));

        // Cancelled dialogs do nothing at all.
        const size_t shown = host.messages.size();
        frame.Execute(kCmdFileOpen);
        QVERIFY(!frame.OnFileSaveAs());
        QCOMPARE(host.messages.size(), shown);
    }

    void recentFilesHoldFourNewestFirst() {
        QSettings settings(Path("settings.ini"), QSettings::IniFormat);
        CScriptedHost host;
        CLumetryDoc doc(host);
        {
            CAnsweredFrame frame(doc, host, &settings);
            QAction* placeholder = frame.RecentPlaceholder();
            frame.UpdatePopup(frame.Popups()[0]);
            QVERIFY(placeholder->isVisible() && !placeholder->isEnabled());
            for (int i = 1; i <= 6; ++i) {
                host.saveNames.push_back(Path(QString("t%1.lum").arg(i)).toStdString());
                QVERIFY(frame.OnFileSaveAs());
            }
            // Saving one again moves it to the front and keeps it once.
            QVERIFY(frame.OpenDocumentFile(Path("t4.lum")));
            frame.UpdatePopup(frame.Popups()[0]);
            QVERIFY(!placeholder->isVisible());
            const QStringList expect = {Path("t4.lum"), Path("t6.lum"), Path("t5.lum"),
                                        Path("t3.lum")};
            QCOMPARE(frame.RecentFiles().Entries(), expect);
            QCOMPARE(frame.RecentAction(0)->text(), "&1 " + Path("t4.lum"));
            QVERIFY(frame.RecentAction(3)->isVisible());
        }
        settings.sync();
        settings.beginGroup("Recent File List");
        QCOMPARE(settings.value("File1").toString(), Path("t4.lum"));
        QCOMPARE(settings.value("File4").toString(), Path("t3.lum"));
        QVERIFY(!settings.contains("File5"));
        settings.endGroup();

        // A later start reads them back; an entry that no longer opens leaves the list.
        QVERIFY(QFile::remove(Path("t6.lum")));
        CAnsweredFrame again(doc, host, &settings);
        QCOMPARE(again.RecentFiles().Entries().size(), qsizetype(4));
        again.Execute(kCmdFileMru1 + 1);
        QVERIFY(QString::fromStdString(host.messages.back()).startsWith("Failed to open document."));
        QCOMPARE(again.RecentFiles().Entries(),
                 QStringList({Path("t4.lum"), Path("t5.lum"), Path("t3.lum")}));
        again.Execute(kCmdFileMru1 + 2);
        QCOMPARE(again.windowTitle(), QString("t3.lum - Automatic Lumetry Test"));
        QCOMPARE(again.RecentFiles().Entries().front(), Path("t3.lum"));
    }

    // While a test runs the entries are disabled and do nothing; a file that fails to open
    // but is still there keeps its entry.
    void recentEntriesWhileATestRunsAndAfterAFailedOpen() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CAnsweredFrame frame(doc, host, nullptr);
        host.saveNames.push_back(Path("kept.lum").toStdString());
        const CTestFrame picture = UniformFrame(8, 4, 100);
        QVERIFY(doc.m_image.SetFromDib(picture.Header()));
        QVERIFY(frame.OnFileSaveAs());
        frame.Execute(kCmdFileNew);

        doc.m_bTestRunning = true;
        frame.UpdatePopup(frame.Popups()[0]);
        QVERIFY(frame.RecentAction(0)->isVisible());
        QVERIFY(!frame.RecentAction(0)->isEnabled());
        frame.Execute(kCmdFileMru1);
        QCOMPARE(frame.windowTitle(), QString("Zonalyze - Automatic Lumetry Test"));
        doc.m_bTestRunning = false;
        frame.UpdatePopup(frame.Popups()[0]);
        QVERIFY(frame.RecentAction(0)->isEnabled());

        // Spoilt, not gone: the entry stays (the file may be put right); gone: it leaves.
        QFile spoilt(Path("kept.lum"));
        QVERIFY(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
        spoilt.write("xx", 2);
        spoilt.close();
        frame.Execute(kCmdFileMru1);
        QCOMPARE(host.messages.back(), std::string("Unexpected file format."));
        QCOMPARE(frame.RecentFiles().Entries(), QStringList({Path("kept.lum")}));
        QVERIFY(QFile::remove(Path("kept.lum")));
        frame.Execute(kCmdFileMru1);
        QVERIFY(frame.RecentFiles().IsEmpty());
    }
};

QTEST_MAIN(TestMainFrame)
#include "test_mainframe.moc"
