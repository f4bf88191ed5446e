// Every command of the program: its identifier, where it sits in the menu bar, who handles it,
// and the rule that enables and checks its menu item. The desktop program builds its menus and
// accelerators from this table and asks it whenever a menu opens; the tests ask it directly.
#pragma once

#include <optional>
#include <span>

class CLumetryDoc;

// --- command identifiers (those of the menu and accelerator resource 128)
// Framework commands.
constexpr int kCmdFileNew = 57600;
constexpr int kCmdFileOpen = 57601;     // "Load Test data"
constexpr int kCmdFileSave = 57603;
constexpr int kCmdFileSaveAs = 57604;   // "Save Test Data"
constexpr int kCmdFileMru1 = 57616;     // "Recent File": first of the recent-file entries
constexpr int kRecentFileCount = 4;     // entries kCmdFileMru1 .. kCmdFileMru1 + 3
constexpr int kCmdAppAbout = 57664;
constexpr int kCmdAppExit = 57665;
constexpr int kCmdEditCopy = 57634;
// Accelerators of the framework's edit and pane commands that nothing here handles.
constexpr int kCmdEditCut = 57635;
constexpr int kCmdEditPaste = 57637;
constexpr int kCmdEditUndo = 57643;
constexpr int kCmdNextPane = 57680;
constexpr int kCmdPrevPane = 57681;

// File menu.
constexpr int kCmdChangeParameters = 32810;
constexpr int kCmdCaptureFormat = 32772;
constexpr int kCmdCaptureSource = 32773;
// View menu.
constexpr int kCmdViewOnline = 32784;
constexpr int kCmdViewImage = 32785;
// ROC menu.
constexpr int kCmdRocAutomatic = 32799;
constexpr int kCmdRocManual = 32800;
constexpr int kCmdRocAdjust = 32811;
constexpr int kCmdRocMinus1 = 32778;
constexpr int kCmdRocMinus01 = 32814;
constexpr int kCmdRocPlus01 = 32812;
constexpr int kCmdRocPlus1 = 32779;
// Knife menu.
constexpr int kCmdKnifeAutomatic = 32801;
constexpr int kCmdKnifeManual = 32802;
constexpr int kCmdKnifeIn100 = 32780;   // "1/100 mm IN"
constexpr int kCmdKnifeIn400 = 32790;   // "1/400 mm IN"
constexpr int kCmdKnifeOut400 = 32791;  // "1/400 mm OUT"
constexpr int kCmdKnifeOut100 = 32781;  // "1/100 mm OUT"
constexpr int kCmdKnifeEmpty = 32792;   // the empty item of the resource; no handler
// Image menu.
constexpr int kCmdCollectSamples = 32786;
constexpr int kCmdSaveCurrentBitmap = 32806;
// Mirror menu.
constexpr int kCmdFindMirror = 32782;
constexpr int kCmdShowMirrorFrame = 32783;
constexpr int kCmdMirrorBigger = 32793;
constexpr int kCmdMirrorSmaller = 32794;
constexpr int kCmdMirrorUp = 32795;
constexpr int kCmdMirrorDown = 32796;
constexpr int kCmdMirrorLeft = 32797;
constexpr int kCmdMirrorRight = 32798;
// Zones menu.
constexpr int kCmdScanZones = 32787;
constexpr int kCmdShowGraph = 32788;
// Sequence menu.
constexpr int kCmdStartTest = 32789;
constexpr int kCmdAbortTest = 32803;
// File menu: the mirror's notebook.
constexpr int kCmdNewMirror = 32850;
constexpr int kCmdOpenMirror = 32851;
constexpr int kCmdAddTestToMirror = 32852;
// Beside the resource's commands: samples at the camera's frame rate (a check item).
constexpr int kCmdCameraRate = 32860;
// Export menu.
constexpr int kCmdExportCsv = 32815;
constexpr int kCmdExportZonal = 32807;
// Other programs' files and hand readings, beside the classic commands (the desktop program
// runs them: the readings editor, the Couder mask, the wavefront and the further exports).
constexpr int kCmdNewFromReadings = 33201;
constexpr int kCmdImportWavefront = 33202;
constexpr int kCmdCouderMask = 33203;
constexpr int kCmdExportCompleteCsv = 33211;
constexpr int kCmdExportWavefront = 33212;
constexpr int kCmdExportZernikes = 33213;
constexpr int kCmdExportFoucault2 = 33214;

// Who runs a command.
enum class CommandHandler {
    None,       // no handler anywhere: the item is shown disabled, the key does nothing
    Document,   // ExecuteDocumentCommand
    View,       // the desktop program's view (capture dialogs, mirror frame adjustments)
    Framework,  // the desktop program's application and frame (files, exit, about)
};

struct CommandInfo {
    int id;
    CommandHandler handler;
    const char* handlerName;  // the handler's name ("OnStartTest"); "" where it has none
};

// Every command of the menu and the accelerators, each once; nullptr for an unknown id.
std::span<const CommandInfo> Commands();
const CommandInfo* FindCommand(int id);
CommandHandler HandlerOf(int id);  // None for an unknown id

// --- menu bar, in order
// An item with id 0 is a separator. Labels stand as in the resource: "&" marks the mnemonic,
// "\t" separates the accelerator text ("&Copy\tCtrl+C").
struct MenuItem {
    int id;
    const char* label;
    // The key shown beside the label ("Ctrl+1"); the accelerator table binds it. Nothing for
    // an item without one, or whose label carries its own ("&Copy\tCtrl+C").
    const char* keys = nullptr;
    // What the item does, for its tooltip; nothing for an item whose label says it all.
    const char* tip = nullptr;
    bool IsSeparator() const { return id == 0; }
};

struct MenuPopup {
    const char* label;  // "&File", "ROC", ...
    std::span<const MenuItem> items;
    // The label as the menu bar shows it, with its Alt letter ("&ROC"); the label itself
    // where it has one already.
    const char* shown = nullptr;
    const char* Shown() const { return shown ? shown : label; }
};

std::span<const MenuPopup> MenuBar();

// --- accelerator table, in resource order. Keys as text in the form "Ctrl+N", "Ctrl+Insert",
// "Shift+Delete", "Alt+Backspace", "F6", "Shift+F6".
struct Accelerator {
    const char* keys;
    int id;
};

std::span<const Accelerator> Accelerators();

// --- update rules
struct CommandContext {
    CLumetryDoc& doc;
    bool captureExists;     // the view's capture window exists
    bool recentFilesEmpty;  // the framework's recent-file list holds no entry
};

struct CommandState {
    bool enabled = false;
    bool checked = false;
    bool operator==(const CommandState&) const = default;
};

// The state of a command's menu item now. A command with no handler anywhere is disabled; one
// without a rule of its own is enabled and unchecked.
CommandState QueryCommand(int id, const CommandContext& context);

// Runs the document's handler of a document command. False, doing nothing, for an id the
// document does not handle or while the command's rule disables it.
bool ExecuteDocumentCommand(CLumetryDoc& doc, int id);

// The view's six mirror frame commands, as the change they make to CLumetryDoc::AdjustMirror
// (pixels; y grows downwards, so "Up" is dy = -1). Nothing for any other id.
struct MirrorAdjustment {
    int dx;
    int dy;
    int dr;
};
std::optional<MirrorAdjustment> MirrorAdjustmentFor(int id);

// The distance in mm of a manual ROC or knife move command; nothing for any other id.
std::optional<double> RocMoveFor(int id);
std::optional<double> KnifeMoveFor(int id);
