// The command table: the menu bar, the accelerators, the update rules and the document's
// command handlers.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "DocTestSupport.h"
#include "ScriptedHost.h"
#include "doc/CommandTable.h"

namespace {

// Checks the command layer from its static tables to the handlers. MenuBar, Accelerators and
// Commands are compared with each other by command id; QueryCommand then derives an enabled and a
// checked state for an id from the document and two facts supplied with it. ExecuteDocumentCommand
// runs a handler on the document and returns false for a command that is disabled or belongs to
// the view or the framework. CScriptedHost records messages, dialog requests, stamped texts and
// clipboard contents, so the effects of a handler can be read back afterwards.
TEST(CommandTable, MenuBarInResourceOrder) {
    std::vector<std::string> popups;
    for (const MenuPopup& p : MenuBar()) popups.push_back(p.label);
    EXPECT_EQ(popups, (std::vector<std::string>{"&File", "&Edit", "&View", "ROC", "Knife", "Image",
                                                "Mirror", "Zones", "Sequence", "Export", "&Help"}));
    // The File menu with its separators, and items whose labels carry an accelerator text.
    std::vector<int> file;
    // Separators are entries with id 0, so they show up as zeros in the expected list.
    for (const MenuItem& i : MenuBar()[0].items) file.push_back(i.id);
    EXPECT_EQ(file, (std::vector<int>{kCmdFileSaveAs, kCmdFileOpen, 0, kCmdNewFromReadings,
                                      kCmdImportWavefront, kCmdCouderMask, 0, kCmdChangeParameters, 0,
                                      kCmdCaptureFormat, kCmdCaptureSource, 0, kCmdNewMirror,
                                      kCmdOpenMirror, kCmdAddTestToMirror, 0, kCmdFileMru1, 0,
                                      kCmdAppExit}));
    EXPECT_STREQ(MenuBar()[1].items[0].label, "&Copy\tCtrl+C");
    EXPECT_STREQ(MenuBar()[9].items[2].label, "Zonal analysis program file...");
    EXPECT_EQ(MenuBar()[4].items.back().id, kCmdKnifeEmpty);
    EXPECT_STREQ(MenuBar()[4].items.back().label, "");

    // Every item and accelerator names a known command, and every command is listed once.
    std::set<int> ids;
    // insert reports false in its second member when the id is already in the set, which is how a
    // duplicate is caught.
    for (const CommandInfo& c : Commands()) EXPECT_TRUE(ids.insert(c.id).second) << c.id;
    for (const MenuPopup& p : MenuBar())
        for (const MenuItem& i : p.items) {
            if (!i.IsSeparator()) {
                EXPECT_TRUE(FindCommand(i.id)) << i.label;
            }
        }
    for (const Accelerator& a : Accelerators()) EXPECT_TRUE(FindCommand(a.id)) << a.keys;
    // An unknown id gives a null pointer, so a caller has to test the result before using it.
    EXPECT_EQ(FindCommand(12345), nullptr);
    EXPECT_EQ(HandlerOf(kCmdMirrorUp), CommandHandler::View);
    EXPECT_EQ(HandlerOf(kCmdAppExit), CommandHandler::Framework);
    EXPECT_STREQ(FindCommand(kCmdStartTest)->handlerName, "OnStartTest");
}

TEST(CommandTable, Accelerators) {
    std::vector<std::pair<std::string, int>> keys;
    for (const Accelerator& a : Accelerators()) keys.emplace_back(a.keys, a.id);
    // The comparison covers order as well as content. One command may have several keys, as 57634
    // has Ctrl+C and Ctrl+Insert, so ids repeat here while the command list itself has no
    // duplicates.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Ctrl+N", 57600},        {"Ctrl+O", 57601},       {"Ctrl+S", 57603},
        {"Ctrl+C", 57634},        {"Ctrl+Insert", 57634},  {"Ctrl+Z", 57643},
        {"Alt+Backspace", 57643}, {"Ctrl+X", 57635},       {"Shift+Delete", 57635},
        {"Ctrl+V", 57637},        {"Shift+Insert", 57637}, {"F6", 57680},
        {"Shift+F6", 57681},
        // The steps of a test, beside the resource's keys.
        {"Ctrl+1", kCmdCollectSamples}, {"Ctrl+2", kCmdFindMirror}, {"Ctrl+3", kCmdRocAutomatic},
        {"Ctrl+4", kCmdKnifeAutomatic}, {"Ctrl+5", kCmdStartTest},
    };
    EXPECT_EQ(keys, expected);
    // A key shown in a menu is one the table binds, to the item's command (Ctrl+S: the save
    // that asks for a name as Save Test Data does while the test has no file).
    for (const MenuPopup& p : MenuBar())
        for (const MenuItem& i : p.items) {
            if (!i.keys) continue;
            const Accelerator* bound = nullptr;
            for (const Accelerator& a : Accelerators())
                if (std::string(a.keys) == i.keys) bound = &a;
            // Stops the test before the null pointer would be read in the next check.
            ASSERT_TRUE(bound) << i.keys;
            EXPECT_TRUE(bound->id == i.id || (i.id == kCmdFileSaveAs && bound->id == kCmdFileSave))
                << i.keys;
        }
    // Every popup of the menu bar has its Alt letter, each a different one.
    std::set<char> letters;
    // Some labels, such as "ROC", contain no '&', so the letter is looked for in Shown(), the text
    // with the mark in it.
    for (const MenuPopup& p : MenuBar()) {
        const std::string shown = p.Shown();
        const size_t amp = shown.find('&');
        // This has to end the test: with npos, amp + 1 would wrap round to 0 and the first
        // character would pass for the letter.
        ASSERT_NE(amp, std::string::npos) << shown;
        // Letters are compared in lower case, so "&File" takes 'f' and a popup marked with either
        // 'F' or 'f' would clash with it.
        EXPECT_TRUE(letters.insert(static_cast<char>(std::tolower(shown[amp + 1]))).second) << shown;
    }
}

TEST(CommandTable, MirrorAdjustmentsAndManualMoves) {
    // Picture coordinates grow downwards, so moving the mirror circle up is dy = -1.
    EXPECT_EQ(MirrorAdjustmentFor(kCmdMirrorUp)->dy, -1);
    EXPECT_EQ(MirrorAdjustmentFor(kCmdMirrorRight)->dx, +1);
    EXPECT_EQ(MirrorAdjustmentFor(kCmdMirrorSmaller)->dr, -1);
    EXPECT_FALSE(MirrorAdjustmentFor(kCmdFindMirror));
    EXPECT_EQ(RocMoveFor(kCmdRocMinus01), -0.1);
    // The number in a knife command is a divisor: 400 stands for 1/400 = 0.0025 and 100 for 1/100
    // = 0.01. Out is positive, in is negative.
    EXPECT_EQ(KnifeMoveFor(kCmdKnifeOut400), +0.0025);
    EXPECT_EQ(KnifeMoveFor(kCmdKnifeIn100), -0.01);
    // Each lookup answers for its own axis, so a knife command yields no ROC move.
    EXPECT_FALSE(RocMoveFor(kCmdKnifeIn100));
}

// A document state, and what the menu shows in it.
struct Scenario {
    const char* name;
    // Applied to a freshly made document, so a scenario states just what differs from the start-up
    // state.
    std::function<void(CLumetryDoc&)> setUp;
    // Whether a capture exists and whether the recent file list is empty are not known to the
    // document; QueryCommand gets them through its context.
    bool captureExists;
    bool recentFilesEmpty;
    // Commands left out of this list are not checked in the scenario.
    std::vector<std::pair<int, CommandState>> expected;
};

// The first value is enabled, the second checked. Disabled and checked together marks a choice
// already in force, such as Online at start-up, where choosing it again would change nothing.
constexpr CommandState kOff{false, false};
constexpr CommandState kOn{true, false};
constexpr CommandState kOffChecked{false, true};
constexpr CommandState kOnChecked{true, true};

TEST(CommandRules, StatesOfTheMenu) {
    const Scenario scenarios[] = {
        {"start-up without a port", [](CLumetryDoc&) {}, false, true,
         {{kCmdRocAutomatic, kOff}, {kCmdRocManual, kOffChecked}, {kCmdKnifeAutomatic, kOff},
          {kCmdKnifeManual, kOffChecked}, {kCmdViewImage, kOff}, {kCmdFindMirror, kOff},
          {kCmdScanZones, kOff}, {kCmdCollectSamples, kOn}, {kCmdViewOnline, kOffChecked},
          {kCmdStartTest, kOff}, {kCmdAbortTest, kOff}, {kCmdEditCopy, kOff},
          {kCmdFileSaveAs, kOff}, {kCmdFileOpen, kOn}, {kCmdFileMru1, kOff},
          {kCmdCaptureFormat, kOff}, {kCmdCaptureSource, kOff}, {kCmdExportCsv, kOff},
          {kCmdExportZonal, kOff}, {kCmdShowGraph, kOff}, {kCmdShowMirrorFrame, kOff},
          {kCmdMirrorBigger, kOff}, {kCmdSaveCurrentBitmap, kOn}, {kCmdChangeParameters, kOn},
          {kCmdKnifeIn100, kOn}, {kCmdRocPlus1, kOn}, {kCmdRocAdjust, kOn}, {kCmdFileNew, kOn},
          {kCmdFileSave, kOn}, {kCmdAppExit, kOn}, {kCmdAppAbout, kOn}}},
        {"items without a handler", [](CLumetryDoc&) {}, true, false,
         {{kCmdKnifeEmpty, kOff}, {kCmdEditUndo, kOff}, {kCmdEditCut, kOff}, {kCmdEditPaste, kOff},
          {kCmdNextPane, kOff}, {kCmdPrevPane, kOff}, {4711, kOff},
          {kCmdCaptureFormat, kOn}, {kCmdFileMru1, kOn}, {kCmdFileMru1 + 3, kOn}}},
        {"a port chosen",
         [](CLumetryDoc& d) { d.m_pStage->m_strPort = "/dev/ttyUSB0"; }, false, true,
         {{kCmdRocAutomatic, kOn}, {kCmdKnifeAutomatic, kOn}, {kCmdRocManual, kOffChecked}}},
        {"ROC automatic",
         [](CLumetryDoc& d) {
             // A chosen port name is enough to enable the automatic items. Switching ROC to
             // automatic leaves the knife on manual, as the two axes have separate settings.
             d.m_pStage->m_strPort = "/dev/ttyUSB0";
             d.m_pStage->m_bRocAuto = true;
         },
         false, true,
         {{kCmdRocAutomatic, kOffChecked}, {kCmdRocManual, kOn}, {kCmdKnifeAutomatic, kOn},
          {kCmdKnifeManual, kOffChecked}}},
        {"sampled, mirror not found",
         [](CLumetryDoc& d) {
             // The sample ends in image mode, and going back online keeps its average. This is the
             // state in which Image can be chosen although the live picture is shown.
             SampleFrame(d, UniformFrame(16, 16, 100));
             d.OnViewOnline();
         },
         false, true,
         {{kCmdViewImage, kOn}, {kCmdViewOnline, kOffChecked}, {kCmdFindMirror, kOn},
          {kCmdScanZones, kOff}, {kCmdEditCopy, kOn}, {kCmdFileSaveAs, kOn},
          {kCmdStartTest, kOff}}},
        {"image shown, mirror found, frame shown",
         [](CLumetryDoc& d) {
             // Here the document stays in image mode after the sample, so Image is the checked
             // item and Online the one to choose.
             SampleFrame(d, UniformFrame(16, 16, 100));
             d.m_bMirrorFound = true;
             d.m_bShowFrame = true;
         },
         false, true,
         {{kCmdViewImage, kOffChecked}, {kCmdViewOnline, kOn}, {kCmdScanZones, kOn},
          {kCmdShowMirrorFrame, kOnChecked}, {kCmdMirrorUp, kOn}, {kCmdMirrorRight, kOn},
          {kCmdStartTest, kOn}, {kCmdShowGraph, kOff}}},
        {"zones scanned, graph hidden",
         [](CLumetryDoc& d) {
             d.m_bZonesScanned = true;
             d.m_bShowGraph = false;
         },
         false, true, {{kCmdShowGraph, kOn}}},
        {"results present", [](CLumetryDoc& d) { d.m_bResults = true; }, false, true,
         {{kCmdExportCsv, kOn}, {kCmdExportZonal, kOn}}},
        {"test running",
         [](CLumetryDoc& d) {
             // This scenario passes a recent file list that is not empty, so the disabled
             // kCmdFileMru1 is due to the running test. ROC moves are locked during the run, while
             // the knife move listed here stays enabled.
             d.m_bMirrorFound = true;
             d.m_bTestRunning = true;
             d.m_nMode = kModeImage;
             d.m_bSampled = true;
         },
         false, false,
         {{kCmdStartTest, kOffChecked}, {kCmdAbortTest, kOn}, {kCmdViewOnline, kOff},
          {kCmdViewImage, kOffChecked}, {kCmdRocAdjust, kOff}, {kCmdRocMinus01, kOff},
          {kCmdKnifeOut100, kOn}, {kCmdChangeParameters, kOff}, {kCmdFileOpen, kOff},
          {kCmdFileMru1, kOff}, {kCmdFindMirror, kOn}, {kCmdScanZones, kOn},
          {kCmdCollectSamples, kOn}}},
    };
    for (const Scenario& s : scenarios) {
        // A new host and document for every scenario keep the flags of one from leaking into the
        // next.
        CScriptedHost host;
        CLumetryDoc doc(host);
        s.setUp(doc);
        const CommandContext ctx{doc, s.captureExists, s.recentFilesEmpty};
        for (const auto& [id, state] : s.expected)
            EXPECT_EQ(QueryCommand(id, ctx), state) << s.name << ", command " << id;
    }
}

TEST(CommandRules, ManualMoveAndNewSampleHideTheGraphAgain) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    const CTestFrame frame = DiscFrame(64, 64, 32, 32, 20, 200, 10);
    SampleFrame(doc, frame);
    // Set by hand, because scanning the zones is disabled until the mirror has been found.
    doc.m_bMirrorFound = true;
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdScanZones));
    // The context is made once and used after each change below, so its answers have to follow the
    // document's current state.
    const CommandContext ctx{doc, false, true};
    ASSERT_EQ(QueryCommand(kCmdShowGraph, ctx), kOnChecked);

    // A knife step changes what the camera sees, so the average and the graph drawn from it no
    // longer apply: the document goes online and drops the sample. The position goes from 0 to
    // -1/400 = -0.0025.
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdKnifeIn400));
    EXPECT_EQ(QueryCommand(kCmdShowGraph, ctx), kOff);
    EXPECT_EQ(doc.m_nMode, kModeOnline);
    EXPECT_FALSE(doc.m_bSampled);
    EXPECT_EQ(host.messages.back(), "Move KNIFE by -0.0025 (darker) to Position -0.0025 !");

    // The move cleared the sample but not m_bMirrorFound, so a new sample is all that is needed
    // before the zones can be scanned again.
    SampleFrame(doc, frame);
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdScanZones));
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdCollectSamples));
    EXPECT_EQ(QueryCommand(kCmdShowGraph, ctx), kOff);
}

TEST(CommandExecution, DocumentRunsOnlyItsOwnEnabledCommands) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    // Disabled: no mirror found yet; not the document's: view, framework, nobody.
    for (int id : {kCmdStartTest, kCmdAbortTest, kCmdExportCsv, kCmdMirrorUp, kCmdCaptureFormat,
                   kCmdAppExit, kCmdFileOpen, kCmdKnifeEmpty, kCmdEditPaste, 99})
        EXPECT_FALSE(ExecuteDocumentCommand(doc, id)) << id;
    // A refused command must leave no trace: no test started, no dialog opened, no save requested.
    EXPECT_FALSE(doc.m_bTestRunning);
    EXPECT_EQ(host.rocDialogs, 0);
    EXPECT_TRUE(host.saveRequests.empty());

    // Toggles and moves.
    doc.m_bMirrorFound = true;
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdShowMirrorFrame));
    EXPECT_TRUE(doc.m_bShowFrame);
    // The same command switches the frame on and off again.
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdShowMirrorFrame));
    EXPECT_FALSE(doc.m_bShowFrame);
    doc.m_bZonesScanned = true;
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdShowGraph));
    EXPECT_TRUE(doc.m_bShowGraph);
    // Puts the document into the state after a sample, so that the reset by the move below can be
    // seen.
    doc.m_nMode = kModeImage;
    doc.m_bSampled = true;
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdRocPlus1));
    EXPECT_EQ(doc.m_nMode, kModeOnline);
    EXPECT_FALSE(doc.m_bSampled);
    EXPECT_FALSE(doc.m_bShowGraph);
    // Moves add up: the first goes from 0 to 1, the second from 1 to 2.
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdRocPlus1));
    EXPECT_EQ(host.messages, (std::vector<std::string>{
                                 "Move ROC by 1.0000 (away from mirror) to Position 1.0000 !",
                                 "Move ROC by 1.0000 (away from mirror) to Position 2.0000 !"}));
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdRocMinus01));
    // 2.0 - 0.1 is subject to floating-point rounding, so the comparison allows a few units in the
    // last place.
    EXPECT_DOUBLE_EQ(doc.m_pStage->m_dRocPos, 1.9);
}

TEST(PictureCommands, CopyPutsThePictureOnTheClipboard) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    // The handler is called directly, past the check for an enabled command, so it has to cope
    // with a missing picture itself.
    doc.OnEditCopy();
    EXPECT_TRUE(host.clipboard.empty());
    EXPECT_FALSE(ExecuteDocumentCommand(doc, kCmdEditCopy));

    const CTestFrame frame = UniformFrame(20, 10, 50);
    doc.OnNewFrame(frame.Header());
    ASSERT_TRUE(doc.m_image.HasBitmap());
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdEditCopy));
    ASSERT_EQ(host.clipboard.size(), 1u);
    // The clipboard receives the complete bitmap as GetDib returns it.
    EXPECT_EQ(host.clipboard[0], doc.m_image.GetDib());
}

TEST(PictureCommands, SaveCurrentBitmapStampsThenAsks) {
    CScratchDir dir;
    CScriptedHost host;
    CLumetryDoc doc(host);
    doc.OnSaveCurrentBitmap();  // no picture: no stamp, no dialog
    EXPECT_TRUE(host.texts.empty());
    EXPECT_TRUE(host.saveRequests.empty());

    const CTestFrame frame = UniformFrame(160, 120, 80);
    doc.OnNewFrame(frame.Header());
    // No file name is queued in the host, which counts as a cancelled dialog. The stamp is there
    // all the same, because it is drawn before the name is asked for.
    ExecuteDocumentCommand(doc, kCmdSaveCurrentBitmap);  // cancelled
    ASSERT_EQ(host.texts.size(), 1u);
    EXPECT_EQ(host.texts[0].x, 16);
    // In a picture 120 lines high, 104 lies 16 lines above the lower edge, matching the 16 from
    // the left.
    EXPECT_EQ(host.texts[0].y, 104);
    EXPECT_EQ(host.texts[0].rgb, 0xC40000u);
    EXPECT_EQ(host.texts[0].text.rfind("REC ", 0), 0u);
    // The time of the run is not predictable, so only the prefix and the length are checked: 4 for
    // "REC ", 8 for the time, 1 blank and 8 for the date make 21 characters.
    EXPECT_EQ(host.texts[0].text.size(), std::string("REC 14:05:09 03/27/01").size());
    ASSERT_EQ(host.saveRequests.size(), 1u);
    EXPECT_EQ(host.saveRequests[0].defaultExt, "BMP");
    EXPECT_EQ(host.saveRequests[0].initialName, "");
    EXPECT_EQ(host.saveRequests[0].filter, "Image files (*.BMP)|*.BMP||");
    EXPECT_TRUE(host.messages.empty());

    // A queued name serves as the user's answer to the next save dialog.
    host.saveNames.push_back(dir.File("snap.BMP"));
    doc.OnSaveCurrentBitmap();
    const std::vector<uint8_t> file = ReadBytes(dir.File("snap.BMP"));
    // A BMP file starts with a 14-byte file header and a 40-byte info header, together 54, so a
    // longer file holds data beyond its headers. The assertion also guards the indexing below.
    ASSERT_GT(file.size(), 54u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_TRUE(host.messages.empty());

    // The directory does not exist, so the file cannot be created and the handler has to report it
    // by name.
    const std::string missing = dir.File("no-such-dir/snap.BMP");
    host.saveNames.push_back(missing);
    doc.OnSaveCurrentBitmap();
    ASSERT_EQ(host.messages.size(), 1u);
    // Only the start of the message is compared; what follows the file name may vary.
    EXPECT_EQ(host.messages[0].rfind("Failed to write '" + missing + "'", 0), 0u) << host.messages[0];
}

}  // namespace
