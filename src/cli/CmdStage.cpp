// zonalyze-cli stage: drive the test stand's two axes with the document's own controller, its
// axis names, direction texts and command formats, as the desktop program would.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CommandLine.h"
#include "doc/LumetryDoc.h"
#include "capture/IndiCamera.h"
#include "doc/ParametersForm.h"
#include "focuser/IndiFocuser.h"
#include "stage/GrblStand.h"

namespace {

// Turns one command line into a list of stage actions and runs them in order against a document's
// stage controller. While the line is parsed, DeclareArguments only records into StageOptions;
// CheckArguments then judges the combination, and RunStage sets up the devices and loops over the
// actions, so a refused argument ends the command before a device is set up. Options that are not
// actions hold for the whole run wherever they stand: --feed after a move still applies to that
// move. The exit status combines the failed action, errors reported through the status sink and
// the controller's count of refused moves.
constexpr const char* kUsage =
        "Usage: zonalyze-cli stage [--port PATH] [--roc-steps-per-mm N] [--knife-steps-per-mm N]\n"
        "                          ACTION...\n"
        "\n"
        "Drives the ROC and knife axes of the test stand. The actions run in the order given:\n"
        "\n"
        "  --roc-auto         ROC axis automatic (the first automatic axis opens the port and\n"
        "                     sends the init command)\n"
        "  --roc-manual       ROC axis manual (the last manual axis closes the port)\n"
        "  --knife-auto       knife axis automatic\n"
        "  --knife-manual     knife axis manual\n"
        "  --move-roc MM      move the ROC axis; positive is away from the mirror\n"
        "  --move-knife MM    move the knife; positive is brighter\n"
        "  --set-roc MM       set the recorded ROC position without moving\n"
        "\n"
        "  --port PATH        the stepper controller's serial device (/dev/ttyUSB0); needed for\n"
        "                     the automatic actions\n"
        "  --roc-steps-per-mm N, --knife-steps-per-mm N\n"
        "                     microsteps per mm of the axis (25600 by default)\n"
        "\n"
        "A move on a manual axis prints the prompt for moving it by hand, one per line, on\n"
        "standard output; the serial line's status texts go to standard error.\n"
        "\n"
        "The port must be a terminal device (a serial adapter, or a link to one such as\n"
        "/dev/serial/by-id/...) that no other program holds; anything else is refused before a\n"
        "byte is written. The first action that fails (the port does not open, a command is\n"
        "not taken within 5 s or the device is gone, a move is refused) ends the run with its\n"
        "reason on standard error; the actions after it are not run.\n"
        "\n"
        "A G-code board (GRBL 1.1) in place of the stepper controller:\n"
        "  --grbl             the device on --port is a GRBL board (115200 baud); the axes\n"
        "                     move by absolute G-code lines, each move waits until the board\n"
        "                     reports it idle at the target\n"
        "  --roc-axis AXIS, --knife-axis AXIS\n"
        "                     the board's axis of each: X, Y or Z, with a leading - when the\n"
        "                     board's positive direction is the stand's negative (default X, Y)\n"
        "  --feed MM          feed rate in mm per minute (default 100)\n"
        "  --unlock           send $X: lift the board's alarm lock (an action)\n"
        "  --home             send $H: run the board's homing cycle (an action)\n"
        "  --reset            send Ctrl-X: soft-reset the board (an action)\n"
        "\n"
        "An INDI focuser as the ROC axis:\n"
        "  --roc-focuser DEVICE[@HOST[:PORT]]\n"
        "                     the ROC axis is this focuser behind an INDI server (default\n"
        "                     localhost:7624); --roc-steps-per-mm gives its steps per mm\n"
        "\n"
        "Exit status: 0 done; 1 an action failed or the serial line reported an error;\n"
        "2 bad arguments.\n";

// The document's OK message boxes are the manual prompts: one line each on stdout.
class CStageHost : public CDocHost {
public:
    // An empty port is a legal value here: RunStage passes one when a G-code board holds the
    // device named by --port.
    explicit CStageHost(std::string port) : m_strPort(std::move(port)) {}
    std::string ComPort() const override { return m_strPort; }
    // Flushed per prompt, because stdout to a pipe or file is buffered and the prompt would
    // otherwise appear only after later actions had run.
    void MessageBox(const std::string& text) override {
        std::fputs(text.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    std::string m_strPort;
};

// A new kind needs an option in DeclareArguments and a case in RunStage's switch. The switch has
// no default and bOk starts true, so a kind without a case would count as done.
enum class ActionKind {
    RocAuto, RocManual, KnifeAuto, KnifeManual, MoveRoc, MoveKnife, SetRoc, Unlock, Home, Reset
};

// The distance or position in mm is read only for MoveRoc, MoveKnife and SetRoc; the other kinds
// are pushed as {kind} and keep 0.
struct StageAction {
    ActionKind kind;
    double mm = 0.0;
};

// A board axis as given on the line: "X", "-Y".
struct SBoardAxis {
    char letter = 'X';
    double sign = 1.0;
};

// Filled during parsing, read-only afterwards. An empty optional means the option was not given,
// which for the two scales leaves the controller's own value in place.
struct StageOptions {
    std::string port;
    std::optional<double> rocStepsPerMm, knifeStepsPerMm;
    std::vector<StageAction> actions;
    bool grbl = false;
    // The defaults differ, so --grbl alone passes the same-axis check. Giving only --roc-axis Y is
    // refused, because the knife still has its default Y.
    SBoardAxis rocAxis{'X', 1.0}, knifeAxis{'Y', 1.0};
    double feed = 100.0;
    std::optional<SIndiAddress> rocFocuser;
};

// Strips at most one leading minus, then wants exactly one letter: "-Y" gives letter Y and sign
// -1, while "-", "--X" and "XY" give nothing.
std::optional<SBoardAxis> ParseBoardAxis(const std::string& text) {
    SBoardAxis a;
    std::string t = text;
    if (!t.empty() && t[0] == '-') {
        a.sign = -1.0;
        t.erase(0, 1);
    }
    // The length is tested first, so t[0] is read only when there is a character.
    if (t.size() != 1 || CGrblStand::AxisIndex(t[0]) < 0) return std::nullopt;
    // Clearing bit 0x20 maps 'y' (0x79) to 'Y' (0x59) and leaves capitals alone. CheckArguments
    // compares the stored letters directly and so relies on one case.
    a.letter = static_cast<char>(t[0] & ~0x20);  // upper case
    return a;
}

// Every number on the line must describe a real stand: finite, and within what a test stand
// can be (a move beyond a metre or a scale below one microstep per mm is a typing error).
struct SNumberRange {
    // Both bounds are inclusive.
    double lo, hi;
    // Completes the sentence "<option> needs ...", so it has to read as a noun phrase.
    const char* what;
};
constexpr SNumberRange kMoveRange{-1000.0, 1000.0, "a distance in mm from -1000 to 1000"};
constexpr SNumberRange kPositionRange{-100000.0, 100000.0,
                                      "a position in mm from -100000 to 100000"};
// The lower bound also keeps zero out, which matters because RunStage divides by this number.
constexpr SNumberRange kScaleRange{1.0, 1.0e7,
                                   "a number of microsteps per mm from 1 to 10000000"};
constexpr SNumberRange kFeedRange{0.1, 1.0e5, "a feed rate in mm per minute from 0.1 to 100000"};

// Text that is no number and a number out of range both give nothing, so the caller has one
// message for both. For a move, 1000 is taken and 1000.5 is not.
std::optional<double> NumberInRange(const std::string& text, const SNumberRange& range) {
    const auto v = ParseDialogNumber(text);  // finite, or nothing
    if (!v || *v < range.lo || *v > range.hi) return std::nullopt;
    return v;
}

// Every argument of the command, in one place. The actions are kept in the order given.
void DeclareArguments(CCommandLine& line, StageOptions& o) {
    using Result = std::optional<std::string>;
    line.Value("--port", "--port needs a device path", [&o](const std::string& v) -> Result {
        // An empty path must be refused here, since CheckArguments reads an empty port as --port
        // not given.
        if (v.empty()) return std::string("--port needs a device path");
        o.port = v;
        return std::nullopt;
    });
    // A number of `range` for `store`; refused or missing, the message says what it needs.
    auto number = [&](const char* name, const SNumberRange& range, auto store) {
        const std::string message = std::string(name) + " needs " + range.what;
        // The range is captured by reference and read later, during Parse, so it must outlive this
        // function; the namespace-level constants do, a local one would not. The message and store
        // are copied for the same reason.
        line.Value(name, message, [message, &range, store](const std::string& v) -> Result {
            const auto n = NumberInRange(v, range);
            if (!n) return message;
            store(*n);
            return std::nullopt;
        });
    };
    number("--roc-steps-per-mm", kScaleRange, [&o](double n) { o.rocStepsPerMm = n; });
    number("--knife-steps-per-mm", kScaleRange, [&o](double n) { o.knifeStepsPerMm = n; });
    auto action = [&](const char* name, ActionKind kind) {
        // Holds a reference to the options, which must therefore live until Parse is done, while
        // kind is copied because this helper's parameter is gone by then.
        line.Flag(name, [&o, kind] { o.actions.push_back({kind}); });
    };
    action("--roc-auto", ActionKind::RocAuto);
    action("--roc-manual", ActionKind::RocManual);
    action("--knife-auto", ActionKind::KnifeAuto);
    action("--knife-manual", ActionKind::KnifeManual);
    auto move = [&](const char* name, ActionKind kind, const SNumberRange& range) {
        // Appends instead of overwriting: "--move-roc 1 --move-roc 1" is two moves, whereas a
        // repeated --feed keeps only the last value.
        number(name, range, [&o, kind](double mm) { o.actions.push_back({kind, mm}); });
    };
    move("--move-roc", ActionKind::MoveRoc, kMoveRange);
    move("--move-knife", ActionKind::MoveKnife, kMoveRange);
    move("--set-roc", ActionKind::SetRoc, kPositionRange);

    line.Flag("--grbl", [&o] { o.grbl = true; });
    auto axis = [&](const char* name, SBoardAxis& store) {
        const std::string message = std::string(name) + " needs X, Y or Z, with - to reverse it";
        line.Value(name, message, [message, &store](const std::string& v) -> Result {
            const auto a = ParseBoardAxis(v);
            if (!a) return message;
            // Letter and sign are replaced together, so a later "Y" also undoes the reversal of an
            // earlier "-Y".
            store = *a;
            return std::nullopt;
        });
    };
    axis("--roc-axis", o.rocAxis);
    axis("--knife-axis", o.knifeAxis);
    number("--feed", kFeedRange, [&o](double n) { o.feed = n; });
    action("--unlock", ActionKind::Unlock);
    action("--home", ActionKind::Home);
    action("--reset", ActionKind::Reset);
    line.Value("--roc-focuser", "--roc-focuser needs DEVICE[@HOST[:PORT]]",
               [&o](const std::string& v) -> Result {
                   // The user types the address without its scheme; "NAME@host:7000" is parsed as
                   // "indi:NAME@host:7000".
                   const auto a = ParseIndiAddress("indi:" + v);
                   if (!a) return std::string("--roc-focuser needs DEVICE[@HOST[:PORT]]");
                   o.rocFocuser = *a;
                   return std::nullopt;
               });
}

// What the arguments say together; nothing when they agree, else the message for the user.
std::optional<std::string> CheckArguments(const StageOptions& o) {
    if (o.actions.empty()) return std::string("no action given");
    if (o.port.empty()) {  // --port may come anywhere on the line, so checked at the end
        for (const StageAction& a : o.actions) {
            // A focuser as ROC axis is reached over the network, so it needs no serial port. An
            // automatic knife in the same run still does.
            if (a.kind == ActionKind::RocAuto && o.rocFocuser) continue;
            if (a.kind == ActionKind::RocAuto || a.kind == ActionKind::KnifeAuto)
                return std::string("an automatic axis needs --port");
        }
    }
    // This also guarantees RunStage's boardCommand a board to dereference.
    for (const StageAction& a : o.actions)
        if (!o.grbl && (a.kind == ActionKind::Unlock || a.kind == ActionKind::Home ||
                        a.kind == ActionKind::Reset))
            return std::string("--unlock, --home and --reset need --grbl");
    if (o.grbl && o.rocAxis.letter == o.knifeAxis.letter)
        return std::string("--roc-axis and --knife-axis name the same axis of the board");
    // RunStage dereferences rocStepsPerMm for the focuser without testing it again and relies on
    // this check.
    if (o.rocFocuser && !o.rocStepsPerMm)
        return std::string("--roc-focuser needs --roc-steps-per-mm (the focuser's steps per mm)");
    return std::nullopt;
}

}  // namespace

int RunStage(int argc, char** argv) {
    StageOptions opt;
    CCommandLine line("stage", kUsage, {.unknown = "unknown argument", .suffix = " (see --help)"});
    DeclareArguments(line, opt);
    // A status here ends the command: 0 after the usage was printed, 2 after a refusal.
    if (auto status = line.Parse(argc, argv)) return *status;
    if (auto error = CheckArguments(opt)) return line.Refuse(*error);

    // Declared before the document: the controller's sink refers to it until the port closes.
    bool bErrorReported = false;
    // The error flag is never cleared, so one reported error makes the exit status 1 even if every
    // action succeeds.
    const auto status = [&bErrorReported](const std::string& text, bool error) {
        std::fprintf(stderr, "%s\n", text.c_str());
        if (error) bErrorReported = true;
    };
    // A G-code board takes the port; the stepper controller's line is then not used.
    std::shared_ptr<CGrblStand> board;
    if (opt.grbl) {
        board = std::make_shared<CGrblStand>(opt.port);
        board->SetStatusSink(status);
    }
    CStageHost host(opt.grbl ? std::string() : opt.port);
    CLumetryDoc doc(host);
    CStageController& stage = *doc.m_pStage;
    stage.m_status = status;
    // The option counts steps per mm but the controller stores mm per step: 25600 becomes
    // 0.0000390625.
    if (opt.rocStepsPerMm) stage.m_dRocMmPerStep = 1.0 / *opt.rocStepsPerMm;
    if (opt.knifeStepsPerMm) stage.m_dKnifeMmPerStep = 1.0 / *opt.knifeStepsPerMm;
    if (board) {
        // Both axes come from the same board object and share one feed rate.
        stage.SetRocDriver(board->Axis(opt.rocAxis.letter, opt.rocAxis.sign, opt.feed));
        stage.SetKnifeDriver(board->Axis(opt.knifeAxis.letter, opt.knifeAxis.sign, opt.feed));
    }
    // Comes after the board's drivers so that, with --grbl as well, the focuser is the ROC driver
    // set last and the knife stays on the board.
    if (opt.rocFocuser) {
        SIndiFocuserSettings f;
        f.strDevice = opt.rocFocuser->strDevice;
        f.strHost = opt.rocFocuser->strHost;
        f.nPort = opt.rocFocuser->nPort;
        f.dStepsPerMm = *opt.rocStepsPerMm;
        stage.SetRocDriver(std::make_shared<CIndiFocuserAxis>(f));
    }
    // A move on an axis whose device reports completion waits for it: the next action starts
    // from where the stand really is.
    const auto waitForMove = [&stage] {
        EAxisMotion m;
        // Any state but Moving ends the wait, and only Failed counts as failure. The 10 ms sleep
        // keeps the polling from using a whole core.
        while ((m = stage.PollMotion()) == EAxisMotion::Moving)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m != EAxisMotion::Failed;
    };
    // The board's own commands need it connected, whether or not an axis is automatic.
    std::string boardError;
    const auto boardCommand = [&](const char* what, bool (CGrblStand::*command)(std::string*)) {
        std::string error;
        // Connect runs before every board command, and the command is skipped if it fails; either
        // way the reason lands in the same string.
        if (board->Connect(&error) && ((*board).*command)(&error)) return true;
        boardError = std::string(what) + " failed: " + error;
        return false;
    };

    // The first action that fails ends the run: the moves after it are relative to a stand
    // whose state is no longer known.
    bool bFailed = false;
    for (const StageAction& a : opt.actions) {
        bool bOk = true;
        switch (a.kind) {
        case ActionKind::RocAuto: bOk = stage.SetRocAutomatic(true); break;
        case ActionKind::RocManual: bOk = stage.SetRocAutomatic(false); break;
        case ActionKind::KnifeAuto: bOk = stage.SetKnifeAutomatic(true); break;
        case ActionKind::KnifeManual: bOk = stage.SetKnifeAutomatic(false); break;
        // A refused move short-circuits, so the controller is polled only for a move it accepted.
        case ActionKind::MoveRoc: bOk = stage.MoveRoc(a.mm) && waitForMove(); break;
        case ActionKind::MoveKnife: bOk = stage.MoveKnife(a.mm) && waitForMove(); break;
        // Only the recorded position changes; nothing is sent and this action cannot fail.
        case ActionKind::SetRoc: stage.m_dRocPos = a.mm; break;
        case ActionKind::Unlock: bOk = boardCommand("--unlock ($X)", &CGrblStand::Unlock); break;
        case ActionKind::Home: bOk = boardCommand("--home ($H)", &CGrblStand::Home); break;
        case ActionKind::Reset:
            bOk = boardCommand("--reset (Ctrl-X)", &CGrblStand::SoftReset);
            break;
        }
        // Tested outside the switch, so the break below leaves the loop and not just a case. A
        // non-empty boardError means a board command failed; otherwise the reason is the
        // controller's last error.
        if (!bOk) {
            std::fprintf(stderr, "zonalyze-cli stage: %s\n",
                         boardError.empty() ? stage.LastError().c_str() : boardError.c_str());
            bFailed = true;
            break;
        }
    }
    // As the controller's destructor would: both axes manual, which closes the port.
    stage.SetRocAutomatic(false);
    stage.SetKnifeAutomatic(false);
    // Disconnected only after both axes are manual, since their drivers work through this board.
    if (board) board->Disconnect();
    std::fflush(stdout);
    // The conditional operator binds loosest, so all three tests together choose between 1 and 0.
    return bFailed || bErrorReported || stage.m_nRefusedMoves > 0 ? 1 : 0;
}
