// Nothing lost: a save from the results window, the mirror window, the readings editor, the
// Couder mask, the recorded rows, the picture or an export never goes over a file the program has open as an input (the
// test data file, also through a link, the mirror file, a test file the mirror names). It says
// why and writes nothing; a file of its own is written.
#include <unistd.h>

#include <functional>

#include <QApplication>
#include <QTimer>
#include <QtTest>

#include "BoxAnswers.h"
#include "FinishedTest.h"
#include "ScriptedHost.h"
#include "TestDir.h"
#include "TestFrames.h"
#include "app/CouderMaskDlg.h"
#include "app/MainFrame.h"
#include "app/NumberBox.h"
#include "app/ReadingsEditor.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "io/RegularFile.h"
#include "mirror/MirrorFile.h"
#include "mirror/TestContent.h"
#include "view/MirrorWindow.h"
#include "view/ResultsWindow.h"

namespace {

// A file that can't be read, or is longer than 16 MiB (1 << 24 bytes), gives an empty vector, so
// callers compare contents without handling errors.
std::vector<uint8_t> Bytes(const QString& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadRegularFile(path.toStdString(), 1 << 24, &bytes, &error)) bytes.clear();
    return bytes;
}

// The scripted host that, as the program's own host does, refuses what the window has open.
class CFrameHost : public CScriptedHost {
public:
    // Null until the window exists, because the document and the window are both built on this
    // host. Until it is set, no output is refused.
    CMainFrame* frame = nullptr;
    std::optional<std::string> RefusedOutput(const std::string& path) override {
        return frame ? frame->InputClash(path) : std::nullopt;
    }
};

}  // namespace

class TestOutputIdentity : public QObject {
    Q_OBJECT

private slots:
    // Runs every writer against every name of an open input, then once against a free name, so a
    // writer that refused everything would fail too.
    void savesNeverReplaceAnOpenInput() {
        CInTempDir dir;
        QVERIFY(dir.Ok());
        QVERIFY(SaveFinishedTest(dir.Path("t.lum")));
        QVERIFY(SaveFinishedTest(dir.Path("r.lum")));
        // The target is relative, so it resolves beside the link, to the t.lum just saved. The
        // .png ending makes it look like a harmless picture name: only following the link shows
        // the clash.
        QCOMPARE(::symlink("t.lum", dir.Path("link.png").toLocal8Bit().constData()), 0);
        SMirrorNotebook nb;
        nb.mirror.strName = "six inch";
        // The mirror file names r.lum, which is never opened by itself here, so it is an input
        // only through the notebook.
        AddMirrorTest(nb, ReferencedTest("r.lum", Bytes(dir.Path("r.lum"))));
        std::string error;
        QVERIFY(SaveMirrorFile(dir.Path("m.mirror").toStdString(), nb, &error));
        const QString inputs[] = {dir.Path("t.lum"), dir.Path("r.lum"), dir.Path("m.mirror")};
        std::vector<std::vector<uint8_t>> before;
        // Taken before any window opens, as the reference for the comparison after each writer.
        for (const QString& in : inputs) before.push_back(Bytes(in));

        CFrameHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        host.frame = &frame;
        const CTestFrame picture = UniformFrame(64, 48, 100);
        QVERIFY(doc.m_image.SetFromDib(picture.Header()));
        QVERIFY(frame.OpenDocumentFile(dir.Path("t.lum")));
        QVERIFY(frame.OpenMirrorFile(dir.Path("m.mirror")));
        QCOMPARE(frame.Mirror()->Notebook().tests.size(), size_t(1));
        frame.Execute(kCmdNewFromReadings);
        QVERIFY(frame.Readings());
        frame.Readings()->DiameterBox()->setValue(200);
        frame.Readings()->RocBox()->setValue(2400);
        // Tab-separated rows, two zone edges and a reading. Each zone starts where the one before
        // ended, and the last edge, 100, is half the diameter of 200 set above.
        QVERIFY(frame.Readings()->PasteRows("0\t50\t0.49\n50\t70.7\t1.52\n70.7\t100\t3.1\n", &error));

        // Each writer saves to the name and gives what it said (empty: nothing).
        using Writer = std::function<std::string(const QString&)>;
        // Clearing the messages first makes the last one belong to this press. The press is
        // captured by copy, since the argument is a temporary that is gone when the writer runs.
        auto throughHost = [&](const std::function<void()>& press) {
            return [&host, press](const QString& name) {
                host.messages.clear();
                host.saveNames.push_back(name.toStdString());
                press();
                return host.messages.empty() ? std::string() : host.messages.back();
            };
        };
        const std::pair<const char*, Writer> writers[] = {
            {"results PNG", throughHost([&] { frame.Results()->OnSavePng(); })},
            {"results PDF", throughHost([&] { frame.Results()->OnSavePdf(); })},
            {"mirror PNG", throughHost([&] { frame.Mirror()->OnSave(false); })},
            {"mirror PDF", throughHost([&] { frame.Mirror()->OnSave(true); })},
            {"export Foucault2", throughHost([&] { frame.Execute(kCmdExportFoucault2); })},
            {"recorded rows txt", throughHost([&] { frame.SaveRecordedRows(); })},
            {"picture bmp", throughHost([&] { frame.Execute(kCmdSaveCurrentBitmap); })},
            {"export csv", throughHost([&] {
                 // Queued anew for each call, ahead of the command that asks.
                 host.yesNoAnswers.push_back(false);
                 frame.Execute(kCmdExportCsv);
             })},
            {"readings Foucault2",
             [&](const QString& name) {
                 std::string said;
                 // A failure without a reason becomes "?", so it can't pass for success, which is
                 // the empty string.
                 if (!frame.Readings()->SaveFoucault2(name.toStdString(), &said) && said.empty()) said = "?";
                 return said;
             }},
            {"Couder mask PDF",
             [&](const QString& name) {
                 // The dialog as the menu opens it, answered while it is up.
                 std::string said = "no dialog";
                 // Must be queued before the command: Execute blocks while the dialog is up, and
                 // the timer fires in the dialog's own event loop. If no dialog is active, "no
                 // dialog" stays and fails the checks. The reject lets Execute return.
                 QTimer::singleShot(0, [&] {
                     auto* dialog = qobject_cast<CCouderMaskDlg*>(QApplication::activeModalWidget());
                     if (!dialog) return;
                     said.clear();
                     dialog->SavePdf(name.toStdString(), &said);
                     dialog->reject();
                 });
                 frame.Execute(kCmdCouderMask);
                 return said;
             }},
        };
        // The link must be reported as the test data file it leads to. Mirror tests are counted
        // from 1 in the message.
        const std::pair<QString, const char*> clashes[] = {
            {dir.Path("t.lum"), "is the open test data file"},
            {dir.Path("link.png"), "is the open test data file"},
            {dir.Path("m.mirror"), "is the mirror file"},
            {dir.Path("r.lum"), "is the file of mirror test 1"},
        };
        for (const auto& [what, write] : writers) {
            for (const auto& [name, says] : clashes) {
                const std::string said = write(name);
                QVERIFY2(said.find(says) != std::string::npos, qPrintable(QString("%1 to %2: %3").arg(what, name,
                                                                          QString::fromStdString(said))));
                QVERIFY2(said.find("Nothing was written.") != std::string::npos, what);
            }
            // A write through the link would show up here as a change in t.lum.
            for (size_t i = 0; i < before.size(); ++i) QVERIFY2(Bytes(inputs[i]) == before[i], what);
            // A name of its own is written.
            const QString own = dir.Path(QString("own-%1.%2").arg(&write - &writers[0].second)
                                             .arg(QString(what).section(' ', -1).toLower()));
            // The extension is the label's last word in lower case: "results PNG" gives .png.
            const std::string said = write(own);
            QVERIFY2(said.empty(), said.c_str());
            // A missing file also has size 0, so this proves that the file exists.
            QVERIFY2(QFileInfo(own).size() > 0, what);
        }
    }
};

QTEST_MAIN(TestOutputIdentity)
#include "test_output_identity.moc"
