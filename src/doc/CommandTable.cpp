/*
 * Holds the program's commands, menus and keys as constant tables and decides when a command may
 * run. The tables are tied together by command id: menus and accelerators name an id, and the
 * command table says who handles it. QueryCommand derives the enabled and marked state from the
 * document and its stage on each call, so no menu state is stored here. ExecuteDocumentCommand
 * asks QueryCommand first and then calls the document, so a disabled command has no effect by that
 * path either. Commands of the view and the framework are listed here but refused there.
 */
#include "CommandTable.h"

#include <array>

#include "LumetryDoc.h"

namespace {

using H = CommandHandler;

// One row per id, with its handler and the handler's method name. An id without a row counts as
// None and is therefore disabled. The recent files need a row each, because the lookup compares
// ids exactly; a larger kRecentFileCount would need more rows.
constexpr CommandInfo kCommands[] = {
    {kCmdFileNew, H::Framework, "OnFileNew"},
    {kCmdFileOpen, H::Framework, "OnFileOpen"},
    {kCmdFileSave, H::Framework, "OnFileSave"},
    {kCmdFileSaveAs, H::Framework, "OnFileSaveAs"},
    {kCmdFileMru1, H::Framework, "OnOpenRecentFile"},
    {kCmdFileMru1 + 1, H::Framework, "OnOpenRecentFile"},
    {kCmdFileMru1 + 2, H::Framework, "OnOpenRecentFile"},
    {kCmdFileMru1 + 3, H::Framework, "OnOpenRecentFile"},
    {kCmdAppAbout, H::Framework, "OnAppAbout"},
    {kCmdAppExit, H::Framework, "OnAppExit"},
    {kCmdEditCopy, H::Document, "OnEditCopy"},
    {kCmdEditCut, H::None, ""},
    {kCmdEditPaste, H::None, ""},
    {kCmdEditUndo, H::None, ""},
    {kCmdNextPane, H::None, ""},
    {kCmdPrevPane, H::None, ""},
    {kCmdChangeParameters, H::Document, "OnChangeParameters"},
    {kCmdNewMirror, H::Framework, "OnNewMirror"},
    {kCmdOpenMirror, H::Framework, "OnOpenMirror"},
    {kCmdAddTestToMirror, H::Framework, "OnAddTestToMirror"},
    {kCmdCaptureFormat, H::View, "OnCaptureFormat"},
    {kCmdCaptureSource, H::View, "OnCaptureSource"},
    {kCmdViewOnline, H::Document, "OnViewOnline"},
    {kCmdViewImage, H::Document, "OnViewImage"},
    {kCmdRocAutomatic, H::Document, "OnRocAutomatic"},
    {kCmdRocManual, H::Document, "OnRocManual"},
    {kCmdRocAdjust, H::Document, "OnRocAdjust"},
    {kCmdRocMinus1, H::Document, "OnRocMove"},
    {kCmdRocMinus01, H::Document, "OnRocMove"},
    {kCmdRocPlus01, H::Document, "OnRocMove"},
    {kCmdRocPlus1, H::Document, "OnRocMove"},
    {kCmdKnifeAutomatic, H::Document, "OnKnifeAutomatic"},
    {kCmdKnifeManual, H::Document, "OnKnifeManual"},
    {kCmdKnifeIn100, H::Document, "OnKnifeMove"},
    {kCmdKnifeIn400, H::Document, "OnKnifeMove"},
    {kCmdKnifeOut400, H::Document, "OnKnifeMove"},
    {kCmdKnifeOut100, H::Document, "OnKnifeMove"},
    {kCmdKnifeEmpty, H::None, ""},
    {kCmdCollectSamples, H::Document, "OnCollectSamples"},
    {kCmdSaveCurrentBitmap, H::Document, "OnSaveCurrentBitmap"},
    {kCmdFindMirror, H::Document, "OnFindMirror"},
    {kCmdShowMirrorFrame, H::Document, "OnShowMirrorFrame"},
    {kCmdMirrorBigger, H::View, "OnMirrorBigger"},
    {kCmdMirrorSmaller, H::View, "OnMirrorSmaller"},
    {kCmdMirrorUp, H::View, "OnMirrorUp"},
    {kCmdMirrorDown, H::View, "OnMirrorDown"},
    {kCmdMirrorLeft, H::View, "OnMirrorLeft"},
    {kCmdMirrorRight, H::View, "OnMirrorRight"},
    {kCmdScanZones, H::Document, "OnScanZones"},
    {kCmdShowGraph, H::Document, "OnShowGraph"},
    {kCmdStartTest, H::Document, "OnStartTest"},
    {kCmdAbortTest, H::Document, "OnAbortTest"},
    {kCmdCameraRate, H::Document, "OnCameraRate"},
    {kCmdExportCsv, H::Document, "OnExportCsv"},
    {kCmdExportZonal, H::Document, "OnExportZonal"},
    {kCmdNewFromReadings, H::Framework, "OnNewFromReadings"},
    {kCmdImportWavefront, H::Framework, "OnImportWavefront"},
    {kCmdCouderMask, H::Framework, "OnCouderMask"},
    {kCmdExportCompleteCsv, H::Framework, "OnExportCompleteCsv"},
    {kCmdExportWavefront, H::Framework, "OnExportWavefront"},
    {kCmdExportZernikes, H::Framework, "OnExportZernikes"},
    {kCmdExportFoucault2, H::Framework, "OnExportFoucault2"},
};

// Id 0 with an empty label marks a dividing line between groups of items.
constexpr MenuItem kSeparator{0, ""};

// An item is an id and a label, optionally followed by the key text and a longer description.
// nullptr fills the key's place where an item has a description but no key.
constexpr MenuItem kFileMenu[] = {
    {kCmdFileSaveAs, "Save Test Data", "Ctrl+S",
     "Saves the test as a .lum file. Ctrl+S saves to its file without asking once it has one."},
    {kCmdFileOpen, "Load Test data", "Ctrl+O"},
    kSeparator,
    {kCmdNewFromReadings, "New from Readings..."},
    {kCmdImportWavefront, "Import Wavefront..."},
    {kCmdCouderMask, "Couder Mask..."},
    kSeparator,
    {kCmdChangeParameters, "Change Parameters"},
    kSeparator,
    {kCmdCaptureFormat, "Format..."},
    {kCmdCaptureSource, "Source..."},
    kSeparator,
    {kCmdNewMirror, "New Mirror..."},
    {kCmdOpenMirror, "Open Mirror..."},
    {kCmdAddTestToMirror, "Add Test to Mirror..."},
    kSeparator,
    {kCmdFileMru1, "Recent File"},
    kSeparator,
    {kCmdAppExit, "E&xit"},
};
constexpr MenuItem kEditMenu[] = {
    {kCmdEditCopy, "&Copy\tCtrl+C"},
};
constexpr MenuItem kViewMenu[] = {
    {kCmdViewOnline, "Online"},
    {kCmdViewImage, "Image"},
};
constexpr MenuItem kRocMenu[] = {
    {kCmdRocAutomatic, "Automatic", "Ctrl+3",
     "Step 3: the controller moves the ROC axis, by command lines on the serial port."},
    {kCmdRocManual, "Manual", nullptr, "You move the ROC axis by hand as the program asks."},
    kSeparator,
    {kCmdRocAdjust, "Adjust", nullptr, "Tell the program where the ROC axis stands now (mm)."},
    kSeparator,
    {kCmdRocMinus1, "ROC -1 mm"},
    {kCmdRocMinus01, "ROC -0.1 mm"},
    kSeparator,
    {kCmdRocPlus01, "ROC +0.1 mm"},
    {kCmdRocPlus1, "ROC +1 mm"},
};
// The labels state the distances in words, while the amounts come from KnifeMoveFor; the two have
// to be changed together. The same holds for the ROC menu and RocMoveFor.
constexpr MenuItem kKnifeMenu[] = {
    {kCmdKnifeAutomatic, "Automatic", "Ctrl+4",
     "Step 3: the controller moves the knife, by command lines on the serial port."},
    {kCmdKnifeManual, "Manual", nullptr, "You set the knife by hand as the program asks."},
    kSeparator,
    {kCmdKnifeIn100, "1/100 mm IN"},
    {kCmdKnifeIn400, "1/400 mm IN"},
    kSeparator,
    {kCmdKnifeOut400, "1/400 mm OUT"},
    {kCmdKnifeOut100, "1/100 mm OUT"},
    {kCmdKnifeEmpty, ""},
};
constexpr MenuItem kImageMenu[] = {
    {kCmdCollectSamples, "Collect Samples", "Ctrl+1",
     "Step 1: averages five frames (one a second) into the grey image."},
    {kCmdSaveCurrentBitmap, "Save Current Bitmap"},
};
constexpr MenuItem kMirrorMenu[] = {
    {kCmdFindMirror, "Find Mirror", "Ctrl+2",
     "Step 2: finds the mirror disc in the averaged image and draws its frame."},
    {kCmdShowMirrorFrame, "Show Mirror Frame"},
    kSeparator,
    {kCmdMirrorBigger, "Bigger (PgUp)"},
    {kCmdMirrorSmaller, "Smaller (PgDn)"},
    kSeparator,
    {kCmdMirrorUp, "Up (Cursor up)"},
    {kCmdMirrorDown, "Down (Cursor down)"},
    kSeparator,
    {kCmdMirrorLeft, "Left (Cursor left)"},
    {kCmdMirrorRight, "Right (Cursor right)"},
};
constexpr MenuItem kZonesMenu[] = {
    {kCmdScanZones, "Scan Zones"},
    {kCmdShowGraph, "Show Intensity Graph"},
};
constexpr MenuItem kSequenceMenu[] = {
    {kCmdStartTest, "Start Test", "Ctrl+5",
     "Step 4: asks where the ROC axis stands, then runs the test; step 5, the results, follow."},
    {kCmdAbortTest, "Abort", nullptr, "Stops the running test; no axis moves."},
    kSeparator,
    {kCmdCameraRate, "Sample at the Camera's Rate", nullptr,
     "Takes the frames of a sample at the camera's rate instead of one a tick: a shorter test."},
};
constexpr MenuItem kExportMenu[] = {
    {kCmdExportCsv, "CSV"},
    kSeparator,
    {kCmdExportZonal, "Zonal analysis program file..."},
    kSeparator,
    {kCmdExportCompleteCsv, "Complete CSV..."},
    {kCmdExportWavefront, "Wavefront for the interferogram program (.wft)..."},
    {kCmdExportZernikes, "Zernike table (Zerns.csv)..."},
    {kCmdExportFoucault2, "Foucault2 file..."},
};
constexpr MenuItem kHelpMenu[] = {
    {kCmdAppAbout, "&About Zonalyze..."},
};

// The '&' marks the access letter, and each popup has a different one, which is why Export uses x:
// E belongs to Edit. Where the first title has no mark, a third string gives the marked form.
constexpr MenuPopup kMenuBar[] = {
    {"&File", kFileMenu},
    {"&Edit", kEditMenu},
    {"&View", kViewMenu},
    {"ROC", kRocMenu, "&ROC"},
    {"Knife", kKnifeMenu, "&Knife"},
    {"Image", kImageMenu, "&Image"},
    {"Mirror", kMirrorMenu, "&Mirror"},
    {"Zones", kZonesMenu, "&Zones"},
    {"Sequence", kSequenceMenu, "&Sequence"},
    {"Export", kExportMenu, "E&xport"},
    {"&Help", kHelpMenu},
};

// Several keys may lead to one command, as Ctrl+C and Ctrl+Insert do. Undo, cut, paste and the
// pane keys point at rows with the handler None, so QueryCommand reports them disabled. The key
// texts in the menus are separate strings, so a changed key must be changed there too.
constexpr Accelerator kAccelerators[] = {
    {"Ctrl+N", kCmdFileNew},         {"Ctrl+O", kCmdFileOpen},
    {"Ctrl+S", kCmdFileSave},        {"Ctrl+C", kCmdEditCopy},
    {"Ctrl+Insert", kCmdEditCopy},   {"Ctrl+Z", kCmdEditUndo},
    {"Alt+Backspace", kCmdEditUndo}, {"Ctrl+X", kCmdEditCut},
    {"Shift+Delete", kCmdEditCut},   {"Ctrl+V", kCmdEditPaste},
    {"Shift+Insert", kCmdEditPaste}, {"F6", kCmdNextPane},
    {"Shift+F6", kCmdPrevPane},
    // The steps of a test, shown beside their menu items.
    {"Ctrl+1", kCmdCollectSamples},  {"Ctrl+2", kCmdFindMirror},
    {"Ctrl+3", kCmdRocAutomatic},    {"Ctrl+4", kCmdKnifeAutomatic},
    {"Ctrl+5", kCmdStartTest},
};

// The range is half open: the first id past the last slot is no longer a recent file.
bool IsRecentFile(int id) { return id >= kCmdFileMru1 && id < kCmdFileMru1 + kRecentFileCount; }

}  // namespace

std::span<const CommandInfo> Commands() { return kCommands; }

// A plain search in table order, so the first row would win if an id were listed twice. The
// pointer refers to the constant table and stays valid for the whole run; an unlisted id gives
// null.
const CommandInfo* FindCommand(int id) {
    for (const CommandInfo& c : kCommands)
        if (c.id == id) return &c;
    return nullptr;
}

// Merges two cases into None: an id that has no row and a row that names no handler.
CommandHandler HandlerOf(int id) {
    const CommandInfo* c = FindCommand(id);
    return c ? c->handler : CommandHandler::None;
}

std::span<const MenuPopup> MenuBar() { return kMenuBar; }

std::span<const Accelerator> Accelerators() { return kAccelerators; }

// The first two numbers shift the frame and the third changes its size. Up is -1, so the vertical
// direction counts downwards, as in image coordinates. An empty result also tells QueryCommand
// that the id is not a frame command.
std::optional<MirrorAdjustment> MirrorAdjustmentFor(int id) {
    switch (id) {
    case kCmdMirrorBigger: return MirrorAdjustment{0, 0, +1};
    case kCmdMirrorSmaller: return MirrorAdjustment{0, 0, -1};
    case kCmdMirrorUp: return MirrorAdjustment{0, -1, 0};
    case kCmdMirrorDown: return MirrorAdjustment{0, +1, 0};
    case kCmdMirrorLeft: return MirrorAdjustment{-1, 0, 0};
    case kCmdMirrorRight: return MirrorAdjustment{+1, 0, 0};
    default: return std::nullopt;
    }
}

// Returns millimetres, or nothing for other ids, so callers use it both to recognise a ROC step
// and to get its size.
std::optional<double> RocMoveFor(int id) {
    // Positive ROC moves take the tester away from the mirror.
    switch (id) {
    case kCmdRocMinus1: return -1.0;
    case kCmdRocMinus01: return -0.1;
    case kCmdRocPlus01: return +0.1;
    case kCmdRocPlus1: return +1.0;
    default: return std::nullopt;
    }
}

// In millimetres as well. The fine step is the shared constant kKnifeStep, the coarse one is
// written out as 0.01.
std::optional<double> KnifeMoveFor(int id) {
    // Positive knife moves take the blade out of the beam: the image gets brighter.
    switch (id) {
    case kCmdKnifeIn100: return -0.01;
    case kCmdKnifeIn400: return -kKnifeStep;
    case kCmdKnifeOut400: return +kKnifeStep;
    case kCmdKnifeOut100: return +0.01;
    default: return std::nullopt;
    }
}

// The first value of the result says whether the command may run, the second whether its item is
// marked as the current state. The groups recognised by range or by step are settled first, then
// the single ids in the switch.
CommandState QueryCommand(int id, const CommandContext& context) {
    if (HandlerOf(id) == CommandHandler::None) return {false, false};
    const CLumetryDoc& d = context.doc;
    // The stage may be absent. The four values below are then false, which disables both Automatic
    // and Manual and shows Manual as the current state.
    const CStageController* stage = d.m_pStage.get();
    const bool running = d.m_bTestRunning;
    const bool rocCan = stage && stage->RocCanBeAutomatic();
    const bool knifeCan = stage && stage->KnifeCanBeAutomatic();
    const bool rocAuto = stage && stage->m_bRocAuto;
    const bool knifeAuto = stage && stage->m_bKnifeAuto;

    if (IsRecentFile(id)) {
        // Opening a file replaces the arrays the running sequence records into.
        return {!context.recentFilesEmpty && !running, false};
    }
    if (RocMoveFor(id)) return {!running, false};
    // The frame can be adjusted only after a mirror was found, since there is no frame before
    // that.
    if (MirrorAdjustmentFor(id)) return {d.m_bMirrorFound, false};

    switch (id) {
    case kCmdFileSaveAs:
    case kCmdEditCopy: return {d.m_image.HasBitmap(), false};
    // A loaded file or new parameters replace the arrays the running sequence records into.
    case kCmdFileOpen:
    case kCmdChangeParameters: return {!running, false};
    // A test goes to a mirror once it is evaluated (the frame adds: while a mirror is open).
    case kCmdAddTestToMirror: return {d.m_bResults && !running, false};
    case kCmdCaptureFormat:
    case kCmdCaptureSource: return {context.captureExists, false};
    // The current mode is marked but disabled, as choosing it again would change nothing; a
    // running test blocks switching.
    case kCmdViewOnline: return {d.m_nMode != kModeOnline && !running, d.m_nMode == kModeOnline};
    case kCmdViewImage:
        // The averaged image exists only after sampling, hence the extra condition.
        return {d.m_bSampled && d.m_nMode != kModeImage && !running, d.m_nMode == kModeImage};
    // Automatic and Manual form a pair: exactly one is marked, and the marked one is disabled.
    // Automatic also needs an axis that the stage can drive.
    case kCmdRocAutomatic: return {!rocAuto && rocCan, rocAuto};
    case kCmdRocManual: return {rocAuto, !rocAuto};
    case kCmdRocAdjust: return {!running, false};
    case kCmdKnifeAutomatic: return {!knifeAuto && knifeCan, knifeAuto};
    case kCmdKnifeManual: return {knifeAuto, !knifeAuto};
    case kCmdFindMirror: return {d.m_bSampled, false};
    case kCmdShowMirrorFrame: return {d.m_bMirrorFound, d.m_bShowFrame};
    // Scanning needs both the disc's position and the averaged image to read from.
    case kCmdScanZones: return {d.m_bMirrorFound && d.m_bSampled, false};
    case kCmdShowGraph: return {d.m_bZonesScanned, d.m_bShowGraph};
    // Start and Abort exclude each other: while a test runs, Start is marked and disabled and
    // Abort is enabled.
    case kCmdStartTest: return {d.m_bMirrorFound && !running, running};
    case kCmdAbortTest: return {running, false};
    // The plan is the running test's: it changes between tests.
    case kCmdCameraRate: return {!running, d.m_sampling.bCameraRate};
    // All exports write evaluated results, so they wait for m_bResults.
    case kCmdExportCsv:
    case kCmdExportZonal:
    case kCmdExportCompleteCsv:
    case kCmdExportWavefront:
    case kCmdExportZernikes:
    case kCmdExportFoucault2: return {d.m_bResults, false};
    // Any listed command without a rule above is enabled. A new command that depends on the
    // document's state needs its own case here.
    default: return {true, false};
    }
}

// Returns true when the command was passed on, which says nothing about whether its work
// succeeded. False means that it belongs to another handler, is disabled at the moment or has no
// case below.
bool ExecuteDocumentCommand(CLumetryDoc& doc, int id) {
    if (HandlerOf(id) != CommandHandler::Document) return false;
    // The document's rules read nothing of the view or the framework.
    if (!QueryCommand(id, CommandContext{doc, false, true}).enabled) return false;

    // Tests whether a step exists, not its value, so the steps need no cases in the switch.
    if (const auto mm = RocMoveFor(id)) {
        doc.OnRocMove(*mm);
        return true;
    }
    if (const auto mm = KnifeMoveFor(id)) {
        doc.OnKnifeMove(*mm);
        return true;
    }
    switch (id) {
    case kCmdEditCopy: doc.OnEditCopy(); break;
    case kCmdChangeParameters: doc.OnChangeParameters(); break;
    case kCmdViewOnline: doc.OnViewOnline(); break;
    case kCmdViewImage: doc.OnViewImage(); break;
    case kCmdRocAutomatic: doc.OnRocAutomatic(); break;
    // Switches the stage directly. The item is enabled only while the axis is automatic, which
    // requires a stage, so the pointer is not null here. The knife's Manual case rests on the same
    // rule.
    case kCmdRocManual: doc.m_pStage->SetRocAutomatic(false); break;
    case kCmdRocAdjust: doc.OnRocAdjust(); break;
    case kCmdKnifeAutomatic: doc.OnKnifeAutomatic(); break;
    case kCmdKnifeManual: doc.m_pStage->SetKnifeAutomatic(false); break;
    case kCmdCollectSamples: doc.OnCollectSamples(); break;
    case kCmdSaveCurrentBitmap: doc.OnSaveCurrentBitmap(); break;
    case kCmdFindMirror: doc.OnFindMirror(); break;
    // Only flips the flag; the enabled test has already made sure that there is a frame to show.
    case kCmdShowMirrorFrame: doc.m_bShowFrame = !doc.m_bShowFrame; break;
    case kCmdScanZones: doc.OnScanZones(); break;
    case kCmdShowGraph: doc.m_bShowGraph = !doc.m_bShowGraph; break;
    case kCmdStartTest: doc.OnStartTest(); break;
    case kCmdAbortTest: doc.OnAbortTest(); break;
    case kCmdCameraRate:
        if (!doc.m_bTestRunning) doc.m_sampling.bCameraRate = !doc.m_sampling.bCameraRate;
        break;
    case kCmdExportCsv: doc.OnExportCsv(); break;
    case kCmdExportZonal: doc.OnExportZonal(); break;
    // Reached by a document command that is in the table but has no case, so a new row with that
    // handler needs a case here as well.
    default: return false;
    }
    return true;
}
