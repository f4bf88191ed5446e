// The menu bar and accelerators of the main window against the command table, and the items'
// enabled and checked states in the states a user meets.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

#include "ScriptedHost.h"
#include "TestFrames.h"
#include "app/MainFrame.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"

namespace {

// Checks how the main window turns the command table into menu items and shortcut keys, and which
// items are greyed or ticked in a given document state. The structural tests walk the table and
// the window's actions side by side, index by index. The state tests write flags straight into the
// document, refresh the popups and compare each item with an expected row. Commands are run
// through Execute or a shortcut's action, and their effects are read from the document and from
// what the scripted host recorded.
struct SExpect {
    // Rows are written in the order id, enabled, checked, so {kCmdRocManual, false, true} expects
    // an item that is greyed and ticked at once.
    int id;
    bool enabled;
    bool checked;
};

}  // namespace

// Each slot builds its own host, document and frame, so no state passes from one test to the next.
// The order of the three matters: the document takes the host and the frame takes both, and
// destruction in reverse keeps each alive as long as its user.
class TestMenus : public QObject {
    Q_OBJECT

    // Opens every popup's update, as the user opening each menu does.
    static void OpenAll(CMainFrame& frame) {
        for (QMenu* popup : frame.Popups()) frame.UpdatePopup(popup);
    }

    // Refreshes the popups before reading them, because the tests set document fields directly and
    // the items are compared as UpdatePopup leaves them. A failing QVERIFY2 returns from this
    // helper alone; the slot that called it continues with its next statement.
    static void Check(CMainFrame& frame, std::initializer_list<SExpect> expected) {
        OpenAll(frame);
        for (const SExpect& e : expected) {
            QAction* action = frame.MenuAction(e.id);
            // The null check comes first because the lines below dereference the action.
            QVERIFY2(action, qPrintable(QString("no menu item for %1").arg(e.id)));
            QVERIFY2(action->isEnabled() == e.enabled,
                     qPrintable(QString("%1 '%2' enabled").arg(e.id).arg(action->text())));
            QVERIFY2(action->isChecked() == e.checked,
                     qPrintable(QString("%1 '%2' checked").arg(e.id).arg(action->text())));
        }
    }

private slots:
    void labelsOrderAndSeparatorsFollowTheTable() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        const QList<QAction*> bar = frame.menuBar()->actions();
        const auto table = MenuBar();
        // QCOMPARE wants the same type on both sides, hence the cast from the table's size_t.
        // Equal sizes also keep bar[p] in range in the loop.
        QCOMPARE(bar.size(), static_cast<qsizetype>(table.size()));
        for (size_t p = 0; p < table.size(); ++p) {
            QCOMPARE(bar[p]->text(), QString::fromUtf8(table[p].Shown()));
            QMenu* menu = bar[p]->menu();
            QVERIFY(menu);
            QList<QAction*> items = menu->actions();
            // Index of the next unread action in this popup. It runs apart from the table's index,
            // since the recent-file entry takes more than one action.
            int at = 0;
            for (const MenuItem& item : table[p].items) {
                QVERIFY(at < items.size());
                QAction* a = items[at++];
                if (item.IsSeparator()) {
                    QVERIFY2(a->isSeparator(), item.label);
                    continue;
                }
                QVERIFY(!a->isSeparator());
                // A row with keys shows label, tab and keys, as in "&Copy\tCtrl+C"; a row without
                // keys has no trailing tab.
                QCOMPARE(a->text(), QString::fromUtf8(item.label) +
                                        (item.keys ? QString("\t") + item.keys : QString()));
                // One table row stands for the placeholder plus kRecentFileCount actions. With
                // four entries and the placeholder at index n, the entries are n+1 to n+4 and the
                // next table row is met at n+5.
                if (item.id == kCmdFileMru1) {
                    QCOMPARE(a, frame.RecentPlaceholder());
                    // The four entries the list fills in follow the placeholder, hidden.
                    for (int i = 0; i < kRecentFileCount; ++i) {
                        QCOMPARE(items[at], frame.RecentAction(i));
                        QVERIFY(!items[at++]->isVisible());
                    }
                } else {
                    QCOMPARE(a, frame.MenuAction(item.id));
                }
            }
            // Behind the table's items only the window's own: the panes in the View popup.
            const QList<QAction*> rest = items.mid(at);
            if (QString::fromUtf8(table[p].label) != "&View") {
                QVERIFY(rest.isEmpty());
                continue;
            }
            const auto& panes = frame.PaneActions();
            // The sizes must agree before the loop, which uses the index of one list to read the
            // other.
            QCOMPARE(rest.size(), static_cast<qsizetype>(panes.size()));
            for (qsizetype i = 0; i < rest.size(); ++i) QCOMPARE(rest[i], panes[static_cast<size_t>(i)]);
            QVERIFY(rest[0]->isSeparator());
            QCOMPARE(rest[1]->text(), QString("Stand Log"));
            QCOMPARE(rest[2]->text(), QString("Brightness Curves"));
            QCOMPARE(rest[3]->text(), QString("Results..."));
            QCOMPARE(rest[3], frame.ResultsAction());
            QVERIFY(rest[1]->isCheckable() && !rest[1]->isChecked());
        }
        // The copy item keeps its shortcut text after the tab; the empty knife item is there.
        QCOMPARE(frame.MenuAction(kCmdEditCopy)->text(), QString("&Copy\tCtrl+C"));
        // An item without text can't be told apart by its label, so it is looked up by its command
        // id.
        QVERIFY(frame.MenuAction(kCmdKnifeEmpty)->text().isEmpty());
        QVERIFY(frame.findChildren<QToolBar*>().isEmpty());
        // The status bar is the window's own, beside the table's menus.
        QVERIFY(frame.findChild<QStatusBar*>());
    }

    void acceleratorsFollowTheTable() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        const auto table = Accelerators();
        const auto& actions = frame.AcceleratorActions();
        // Compared first so that actions[i] stays in range below; the two lists must also agree in
        // order.
        QCOMPARE(actions.size(), table.size());
        for (size_t i = 0; i < table.size(); ++i)
            QCOMPARE(actions[i]->shortcut(),
                     QKeySequence::fromString(table[i].keys, QKeySequence::PortableText));
        // count() is the number of key presses in the sequence: Ctrl+Insert must be read as a
        // single one.
        QCOMPARE(QKeySequence::fromString("Ctrl+Insert", QKeySequence::PortableText).count(), 1);
    }

    void acceleratorsRunTheirCommands() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        // Fires the matching action directly, so the window needs neither showing nor focus. A key
        // string that matches no action triggers nothing and reports nothing.
        auto trigger = [&](const char* keys) {
            const QKeySequence wanted = QKeySequence::fromString(keys, QKeySequence::PortableText);
            for (QAction* a : frame.AcceleratorActions())
                if (a->shortcut() == wanted) a->trigger();
        };
        // Without a picture the copy is disabled and puts nothing on the clipboard.
        trigger("Ctrl+C");
        QVERIFY(host.clipboard.empty());
        const CTestFrame picture = UniformFrame(8, 4, 100);
        // The picture serves the Ctrl+S step further down as well, since saving test data also
        // waits for one.
        QVERIFY(doc.m_image.SetFromDib(picture.Header()));
        trigger("Ctrl+C");
        trigger("Ctrl+Insert");
        // Both shortcuts lead to the same copy, one entry each: 0 + 1 + 1 = 2.
        QCOMPARE(host.clipboard.size(), size_t(2));
        QCOMPARE(host.clipboard[0], doc.m_image.GetDib());
        // The keys that nothing handles change nothing and ask nothing.
        for (const char* keys : {"Ctrl+Z", "Alt+Backspace", "Ctrl+X", "Shift+Delete", "Ctrl+V",
                                 "Shift+Insert", "F6", "Shift+F6"})
            trigger(keys);
        QCOMPARE(host.clipboard.size(), size_t(2));
        QVERIFY(host.messages.empty() && host.saveRequests.empty());
        // Ctrl+S on a document without a file asks for a name, as Save Test Data does.
        trigger("Ctrl+S");
        // The host records the request even though no file name was queued to answer it.
        QCOMPARE(host.saveRequests.size(), size_t(1));
        QCOMPARE(host.saveRequests[0].defaultExt, std::string("lum"));
        QCOMPARE(host.saveRequests[0].initialName, std::string("Zonalyze.lum"));
    }

    void startUpWithoutPort() {
        CScriptedHost host;  // no port chosen
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        // The current choice of a group is ticked and greyed, as Manual and Online are here, while
        // Automatic is greyed without a tick for want of a port.
        Check(frame, {
            {kCmdRocAutomatic, false, false}, {kCmdRocManual, false, true},
            {kCmdKnifeAutomatic, false, false}, {kCmdKnifeManual, false, true},
            {kCmdFileOpen, true, false}, {kCmdChangeParameters, true, false},
            {kCmdAppExit, true, false}, {kCmdAppAbout, true, false},
            // No camera: the capture dialogs have nothing to set up.
            {kCmdCaptureFormat, false, false}, {kCmdCaptureSource, false, false},
            {kCmdKnifeEmpty, false, false}, {kCmdViewOnline, false, true},
        });
        // The frame got no settings, so the recent list is empty and the placeholder shows in its
        // place. Check has already refreshed the popup.
        QVERIFY(frame.RecentPlaceholder()->isVisible());
        QVERIFY(!frame.RecentPlaceholder()->isEnabled());
    }

    void withAPortTheAxesCanGoAutomatic() {
        CScriptedHost host;
        host.port = "/dev/ttyUSB0";
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        // A port only makes Automatic available: both items are enabled but still unticked, so
        // neither axis has switched by itself.
        Check(frame, {{kCmdRocAutomatic, true, false}, {kCmdKnifeAutomatic, true, false}});
    }

    void beforeAnySample() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        // Collecting samples and saving the current bitmap are the only items in this list open at
        // this stage.
        Check(frame, {
            {kCmdViewImage, false, false}, {kCmdFindMirror, false, false},
            {kCmdScanZones, false, false}, {kCmdCollectSamples, true, false},
            {kCmdSaveCurrentBitmap, true, false}, {kCmdShowMirrorFrame, false, false},
            {kCmdShowGraph, false, false}, {kCmdStartTest, false, false},
            {kCmdFileSaveAs, false, false}, {kCmdEditCopy, false, false},
            {kCmdExportCsv, false, false}, {kCmdExportZonal, false, false},
        });
    }

    void whileATestRuns() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        // Mirror and samples are set too, so that a missing earlier step can't be the reason Start
        // Test is greyed.
        doc.m_bMirrorFound = true;
        doc.m_bSampled = true;
        doc.m_bTestRunning = true;
        // The ROC moves are locked during a test, but the knife moves stay available. Start Test
        // carries the tick that marks the running test.
        Check(frame, {
            {kCmdRocMinus1, false, false}, {kCmdRocMinus01, false, false},
            {kCmdRocPlus01, false, false}, {kCmdRocPlus1, false, false},
            {kCmdRocAdjust, false, false}, {kCmdViewOnline, false, true},
            {kCmdViewImage, false, false}, {kCmdStartTest, false, true},
            {kCmdAbortTest, true, false}, {kCmdKnifeIn100, true, false},
            {kCmdKnifeIn400, true, false}, {kCmdKnifeOut400, true, false},
            {kCmdKnifeOut100, true, false},
        });
        // A disabled item's command does nothing when it arrives anyway (a stale menu, a key).
        const int steps = doc.m_nRocSteps;
        frame.Execute(kCmdRocPlus1);
        frame.Execute(kCmdStartTest);
        QVERIFY(host.messages.empty());
        QCOMPARE(host.rocDialogs, 0);
        // Together with the empty messages and the zero dialog count, this shows that Execute
        // itself refuses a disabled command and doesn't rely on the greyed item.
        QCOMPARE(doc.m_nRocSteps, steps);
    }

    void afterACompletedTest() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        doc.m_bMirrorFound = true;
        doc.m_bSampled = true;
        doc.m_bResults = true;
        doc.m_bZonesScanned = true;
        doc.m_bShowGraph = true;
        doc.m_nMode = kModeImage;
        // With m_nMode at kModeImage the tick sits on the image item, which is greyed as the
        // current choice, and Online can be picked again.
        Check(frame, {
            {kCmdExportCsv, true, false}, {kCmdExportZonal, true, false},
            {kCmdStartTest, true, false}, {kCmdAbortTest, false, false},
            {kCmdViewOnline, true, false}, {kCmdViewImage, false, true},
            {kCmdShowGraph, true, true}, {kCmdShowMirrorFrame, true, false},
            {kCmdMirrorBigger, true, false}, {kCmdMirrorRight, true, false},
        });
        // A manual move goes back online and clears the scan: the graph toggle goes grey.
        frame.Execute(kCmdKnifeOut400);
        // Check refreshes the popups again, so these rows show the state after the move: the graph
        // item goes from enabled and ticked to neither.
        Check(frame, {{kCmdShowGraph, false, false}, {kCmdViewOnline, false, true}});
    }
};

QTEST_MAIN(TestMenus)
#include "test_menus.moc"
