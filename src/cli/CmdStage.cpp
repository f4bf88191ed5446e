// zonalyze-cli stage: drive the test stand's two axes with the document's own controller, its
// axis names, direction texts and command formats, as the desktop program would.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "doc/LumetryDoc.h"
#include "doc/ParametersForm.h"

namespace {

void PrintStageUsage(FILE* out) {
    std::fputs(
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
        "Exit status: 0 done; 1 an action failed or the serial line reported an error;\n"
        "2 bad arguments.\n",
        out);
}

// The document's OK message boxes are the manual prompts: one line each on stdout.
class CStageHost : public CDocHost {
public:
    explicit CStageHost(std::string port) : m_strPort(std::move(port)) {}
    std::string ComPort() const override { return m_strPort; }
    void MessageBox(const std::string& text) override {
        std::fputs(text.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    std::string m_strPort;
};

enum class ActionKind { RocAuto, RocManual, KnifeAuto, KnifeManual, MoveRoc, MoveKnife, SetRoc };

struct StageAction {
    ActionKind kind;
    double mm = 0.0;
};

struct StageOptions {
    std::string port;
    std::optional<double> rocStepsPerMm, knifeStepsPerMm;
    std::vector<StageAction> actions;
};

// Every number on the line must describe a real stand: finite, and within what a test stand
// can be (a move beyond a metre or a scale below one microstep per mm is a typing error).
struct SNumberRange {
    double lo, hi;
    const char* what;
};
constexpr SNumberRange kMoveRange{-1000.0, 1000.0, "a distance in mm from -1000 to 1000"};
constexpr SNumberRange kPositionRange{-100000.0, 100000.0,
                                      "a position in mm from -100000 to 100000"};
constexpr SNumberRange kScaleRange{1.0, 1.0e7,
                                   "a number of microsteps per mm from 1 to 10000000"};

std::optional<double> NumberInRange(const char* text, const SNumberRange& range) {
    const auto v = text ? ParseDialogNumber(text) : std::nullopt;  // finite, or nothing
    if (!v || *v < range.lo || *v > range.hi) return std::nullopt;
    return v;
}

// The arguments, or the usage error to print.
std::optional<std::string> ParseStageArguments(int argc, char** argv, StageOptions& o) {
    struct Flag {
        const char* name;
        ActionKind kind;
        bool bTakesMm;
    };
    static const Flag kFlags[] = {
        {"--roc-auto", ActionKind::RocAuto, false},
        {"--roc-manual", ActionKind::RocManual, false},
        {"--knife-auto", ActionKind::KnifeAuto, false},
        {"--knife-manual", ActionKind::KnifeManual, false},
        {"--move-roc", ActionKind::MoveRoc, true},
        {"--move-knife", ActionKind::MoveKnife, true},
        {"--set-roc", ActionKind::SetRoc, true},
    };
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--port") {
            if (!value || !*value) return std::string("--port needs a device path");
            o.port = value;
            ++i;
            continue;
        }
        if (arg == "--roc-steps-per-mm" || arg == "--knife-steps-per-mm") {
            const auto n = NumberInRange(value, kScaleRange);
            if (!n) return arg + " needs " + kScaleRange.what;
            (arg == "--roc-steps-per-mm" ? o.rocStepsPerMm : o.knifeStepsPerMm) = *n;
            ++i;
            continue;
        }
        const Flag* flag = nullptr;
        for (const Flag& f : kFlags)
            if (arg == f.name) flag = &f;
        if (!flag) return "unknown argument '" + arg + "'";
        StageAction action{flag->kind};
        if (flag->bTakesMm) {
            const SNumberRange& range =
                flag->kind == ActionKind::SetRoc ? kPositionRange : kMoveRange;
            const auto mm = NumberInRange(value, range);
            if (!mm) return arg + " needs " + range.what;
            action.mm = *mm;
            ++i;
        }
        o.actions.push_back(action);
    }
    if (o.actions.empty()) return std::string("no action given");
    if (o.port.empty()) {  // --port may come anywhere on the line, so checked at the end
        for (const StageAction& a : o.actions)
            if (a.kind == ActionKind::RocAuto || a.kind == ActionKind::KnifeAuto)
                return std::string("an automatic axis needs --port");
    }
    return std::nullopt;
}

}  // namespace

int RunStage(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintStageUsage(stdout);
            return 0;
        }
    }
    StageOptions opt;
    if (auto error = ParseStageArguments(argc, argv, opt)) {
        std::fprintf(stderr, "zonalyze-cli stage: %s (see --help)\n", error->c_str());
        return 2;
    }

    // Declared before the document: the controller's sink refers to it until the port closes.
    bool bErrorReported = false;
    CStageHost host(opt.port);
    CLumetryDoc doc(host);
    CStageController& stage = *doc.m_pStage;
    stage.m_status = [&bErrorReported](const std::string& text, bool error) {
        std::fprintf(stderr, "%s\n", text.c_str());
        if (error) bErrorReported = true;
    };
    if (opt.rocStepsPerMm) stage.m_dRocMmPerStep = 1.0 / *opt.rocStepsPerMm;
    if (opt.knifeStepsPerMm) stage.m_dKnifeMmPerStep = 1.0 / *opt.knifeStepsPerMm;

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
        case ActionKind::MoveRoc: bOk = stage.MoveRoc(a.mm); break;
        case ActionKind::MoveKnife: bOk = stage.MoveKnife(a.mm); break;
        case ActionKind::SetRoc: stage.m_dRocPos = a.mm; break;
        }
        if (!bOk) {
            std::fprintf(stderr, "zonalyze-cli stage: %s\n", stage.LastError().c_str());
            bFailed = true;
            break;
        }
    }
    // As the controller's destructor would: both axes manual, which closes the port.
    stage.SetRocAutomatic(false);
    stage.SetKnifeAutomatic(false);
    std::fflush(stdout);
    return bFailed || bErrorReported || stage.m_nRefusedMoves > 0 ? 1 : 0;
}
