// zonalyze-cli simulate: one complete automatic test on the virtual test stand, run on the real
// document and sequence the way a user runs it, ticking as fast as the machine allows.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CliCommands.h"
#include "CommandLine.h"
#include "capture/SimCamera.h"
#include "doc/LumetryDoc.h"
#include "imaging/ZoneScanGeometry.h"
#include "io/FileIdentity.h"
#include "sim/MirrorOptics.h"
#include "sim/StandPhysicsOptions.h"
#include "sim/VirtualGrbl.h"
#include "sim/VirtualStage.h"
#include "doc/PreciseFlags.h"
#include "reduce/SweepPlan.h"
#include "stage/GrblStand.h"

namespace {

// The brightness a new document's knife holds: the plan needs it before the document exists.
constexpr int kDefaultTargetBrightness = 127;
// Half-width of the brightness band in grey levels. The sweep is planned from this and the target
// above, and RunSimulate stops if the document holds other values, so a change in the document has
// to be repeated here.
constexpr int kDefaultTolerance = 5;
// The virtual board's feed: a 0.05 mm ROC step takes about 0.15 s with GRBL's default ramps.
constexpr double kGrblFeed = 600.0;

// Compared with the start of the host's last message to tell whether the test wrote its report. It
// must match the document's wording character for character; text that follows it is ignored.
constexpr const char* kCompletion = "Automatic Test completed, see file 'zonalyze.txt' !";

// The defaults and ranges in this text are kept by hand. They have to follow SOptions, the checks
// in DeclareOptions and the fallbacks in RunSimulate when any of those change.
constexpr const char* kUsage =
        "Usage: zonalyze-cli simulate [OPTIONS]\n"
        "\n"
        "Runs one complete automatic test on the virtual test stand: a simulated mirror seen\n"
        "past the knife edge by a simulated camera, and a simulated stepper controller on a\n"
        "pseudo-terminal that the program drives through its serial line. Prints every zone's\n"
        "reading against the exact null position of the simulated mirror.\n"
        "\n"
        "Mirror and tester:\n"
        "  --diameter MM        mirror diameter (default 150)\n"
        "  --roc MM             radius of curvature at the centre (default 2400)\n"
        "  --conic K            conic constant: 0 sphere, -1 paraboloid (default -1)\n"
        "  --zone-error R:W:NM  a raised (NM > 0) or turned-down zone at radius R mm,\n"
        "                       W mm wide, NM nanometres high; R:W:NM:AZ:SPAN for one\n"
        "                       over SPAN degrees of the circle around the angle AZ on the\n"
        "                       mirror; give it again for more zones\n"
        "  --astigmatism SIZE   astigmatism of the surface: 0.3wave (the wavefront's P-V in\n"
        "                       waves of 550 nm) or 80nm (the surface's P-V)\n"
        "  --astigmatism-axis DEG\n"
        "                       its axis on the mirror, degrees from the mirror's mark\n"
        "                       counterclockwise as the tester sees it (default 0)\n"
        "  --rotation DEG       the mirror turned on the stand: its mark DEG degrees\n"
        "                       counterclockwise from the right end of the horizontal\n"
        "                       diameter (default 0)\n"
        "  --obstruction MM     diameter of the central obstruction, the inner limit of the\n"
        "                       zones (default 20, at most half the mirror's diameter)\n"
        "  --fixed-source       fixed-source tester (default: moving source)\n"
        "  --slit MM            slit width (default 0.1)\n"
        "Test:\n"
        "  --zones N            zones, 2..40 (default 40)\n"
        "  --target-conic K     the conic the sweep is planned for (default: --conic)\n"
        "  --steps N            the planned sweep's step budget, or the classic sweep's\n"
        "                       steps, 2..400 (default 200 planned, 100 classic)\n"
        "  --classic-sweep      the classic sweep: --steps steps of --increment from\n"
        "                       --start instead of the planned sweep\n"
        "  --increment MM       ROC distance between the classic sweep's steps (default\n"
        "                       0.05); implies --classic-sweep\n"
        "  --start MM           ROC position of the classic sweep's first step, from the\n"
        "                       mirror's vertex (default 0.5 mm inside the radius of\n"
        "                       curvature); implies --classic-sweep\n"
        "  --cover-nulls        the planned sweep (the default): every zone's expected null\n"
        "                       inside it with a margin, finer steps where the zones'\n"
        "                       straight parts are short\n"
        "  --refine-steps N     after a planned sweep, at most N steps revisit the zones\n"
        "                       read poorly (no null, a flat null, too few steps, sigma\n"
        "                       above 0.005 mm); 0 for none (default 60)\n"
        "Camera:\n"
        "  --camera WxH         picture size (default 640x480); the mirror fills it as it\n"
        "                       fills the default picture\n"
        "  --noise SIGMA        read noise in grey levels (default 2); 0 also turns off the\n"
        "                       shot noise, for a noise-free camera\n"
        "  --seed N             seed of the noise (default 1)\n"
        "  --sampling MODE      tick: one frame a one-second tick, five a sample, pauses of\n"
        "                       three ticks (the default); camera: frames at the camera's\n"
        "                       rate of 30 a second, --frames a sample, the stand's settling\n"
        "                       after each move\n"
        "  --frames N           frames a sample with --sampling camera, 1..10000 (default 30)\n"
        "  --settle S           seconds the stand settles after a move, with --sampling camera\n"
        "                       (default: the virtual stand's own, 0.3 s)\n"
        "Stand:\n"
        "  --stand KIND         stepper: the stepper controller on the serial line (the\n"
        "                       default); grbl: a virtual GRBL 1.1 board, its X axis the ROC\n"
        "                       and its Y axis the knife, each move waited for until the board\n"
        "                       reports it idle\n"
        "  --hang-up-after N    a dead stand: the virtual controller closes its end of the\n"
        "                       serial line after N polls (about one a tick; stepper only)\n"
        "Physics of the stand:\n"
        "  --optics MODE        wave (diffraction: the knife on the mirror's Fourier transform)\n"
        "                       or geometric (rays; the default)\n"
        "  --air-r0 MM          moving air with this Fried parameter at 550 nm over the whole\n"
        "                       light path (20 poor .. 200 good; 0 still air, the default);\n"
        "                       needs --optics wave\n"
        "  --air-speed MM_PER_S the air's drift across the mirror (default 50)\n"
        "  --drift UM_PER_MIN   the mirror's radius of curvature changes at this rate as it\n"
        "                       cools (default 0)\n"
        "  --gamma G            the camera's gamma: levels go as exposure^(1/G) (default 1)\n"
        "  --bits N             the camera's depth, 8 or 12 (12-bit counts reach the 8-bit\n"
        "                       frame as a real camera's do, dithered; default 8)\n"
        "  --jpeg Q             the camera's pictures compressed as JPEG at quality Q, 1..100\n"
        "                       (8 bits only; default none)\n"
        "Output:\n"
        "  --save OUT.lum       save the test as a document file (saved first; a test that\n"
        "                       stops keeps the rows it recorded there)\n"
        "  --report OUT         write the report to OUT as well (the test itself writes\n"
        "                       zonalyze.txt in the working directory); written after --save\n"
        "\n"
        "Output lines: zone <index> radius <mm> roc <mm> theory <mm> error <mm>\n"
        "nominal-theory <mm> nominal-error <mm> precise <mm> sigma <mm> precise-error <mm>,\n"
        "where theory is the exact null position at the radius the classic scan really\n"
        "sampled and nominal-theory at the zone's radius; precise is the precise reading at\n"
        "the zone's radius with its standard error, and its error against nominal-theory\n"
        "(\"precise none\" for a zone without a null in the sweep), and \"flags\" with the\n"
        "precise flags' words (as in report). A zone the classic scan found no null for\n"
        "prints \"error none\" and \"nominal-error none\" (its roc is the first step's, as in\n"
        "report). Then the RMS and largest errors over the zones read (rms-error,\n"
        "max-error, nominal-..., precise-...; \"none\" when no zone was), the test's tick\n"
        "count and its duration on the stand (stand-seconds).\n"
        "\n"
        "Exit status: 0 done; 1 the test did not complete (the stand failed, the knife\n"
        "found no brightness in the band), the stand's moves do not match the lines sent,\n"
        "or an output could not be written; 2 bad arguments; 3 the test completed but at\n"
        "least one zone has no null in the sweep.\n";

// Raw choices of the command line, before they are checked against each other. Optional fields and
// the Given flags keep "not given" apart from "given with the default value", because some options
// change the mode merely by being present.
struct SOptions {
    SMirrorShape mirror;
    // Left empty, RunSimulate picks a radius itself. The option is a diameter while the document
    // works with a radius, so it is halved there.
    std::optional<double> obstruction;  // diameter, mm
    bool bFixedSource = false;
    double dSlit = 0.1;
    int nZones = 40;
    // Read only when bStepsGiven is set. A planned sweep then takes it as its upper limit, a
    // classic sweep as its exact number of steps.
    int nSteps = 100;
    double dIncrement = 0.05;
    // Giving it selects the classic sweep. Left empty, that sweep starts 0.5 mm inside the radius
    // of curvature, at 2399.5 mm for a 2400 mm mirror.
    std::optional<double> start;
    bool bCoverNulls = false;
    bool bClassicSweep = false;
    // Needed because --increment 0.05 stores the default value again and must still select the
    // classic sweep.
    bool bIncrementGiven = false;
    bool bStepsGiven = false;
    std::optional<double> targetConic;
    int nRefineSteps = 60;
    int nWidth = 640;
    int nHeight = 480;
    // 0 means the stand never hangs up by request; the option itself accepts numbers from 1.
    int nHangUpAfter = 0;
    bool bGrbl = false;
    double dNoise = 2.0;
    uint64_t nSeed = 1;
    std::string strSave;
    std::string strReport = kReportFileName;
    SStandPhysics physics;
    bool bCameraRate = false;
    std::optional<int> frames;
    std::optional<double> settle;
};

// Every option of the command, in one place.
void DeclareOptions(CCommandLine& line, SOptions& o) {
    using Result = std::optional<std::string>;
    // The reason is appended as it stands, so each one brings its own leading space: "invalid
    // value '-1' for --noise (>= 0)".
    auto invalid = [](const char* name, const std::string& value, const char* why = "") {
        return "invalid value '" + value + "' for " + name + why;
    };
    // The helpers below go through here, so that every option taking a value gets the same wording
    // when the value is absent.
    auto option = [&](const char* name, std::function<Result(const std::string&)> take) {
        line.Value(name, std::string("option ") + name + " needs a value", std::move(take));
    };
    // A finite number that `check` accepts (nothing) or refuses (why, after the value).
    auto number = [&](const char* name, auto store, std::function<const char*(double)> check) {
        // Captures by copy because the callback runs in Parse, after the locals of DeclareOptions
        // are gone. Only the store function reaches outside, through its reference to the
        // SOptions.
        option(name, [=](const std::string& v) -> Result {
            const auto d = CliNumber(v);
            if (!d) return invalid(name, v);
            // A nullptr passed as the check becomes an empty std::function, which tests false, so
            // any number that parsed is then stored.
            if (const char* why = check ? check(*d) : nullptr) return invalid(name, v, why);
            store(*d);
            return std::nullopt;
        });
    };
    // A whole number in [lo, hi].
    auto count = [&](const char* name, long long lo, long long hi, const char* range,
                     auto store) {
        // The range text is only for the message and is not derived from lo and hi. Whoever
        // changes a limit has to change the text beside it.
        option(name, [=](const std::string& v) -> Result {
            const auto n = CliWholeNumber(v, lo, hi);
            if (!n) return invalid(name, v, range);
            store(*n);
            return std::nullopt;
        });
    };
    auto path = [&](const char* name, std::string& out) {
        // An empty name is refused because RunSimulate reads an empty strSave as "do not save".
        option(name, [&out, name, invalid](const std::string& v) -> Result {
            if (v.empty()) return invalid(name, v);
            out = v;
            return std::nullopt;
        });
    };

    // The mirror and the tester.
    number("--diameter", [&o](double d) { o.mirror.dDiameter = d; }, nullptr);
    number("--roc", [&o](double d) { o.mirror.dRoc = d; }, nullptr);
    number("--conic", [&o](double d) { o.mirror.dConic = d; }, nullptr);
    // Each --zone-error adds a zone.
    option("--zone-error", [&o](const std::string& v) -> Result {
        std::string error;
        const auto zone = ParseZoneError(v, &error);
        if (!zone) return error;
        // Appends instead of assigning, so repeated options add up in the order given.
        o.mirror.zoneErrors.push_back(*zone);
        return std::nullopt;
    });
    // Only the sign is tested here. The upper limit depends on the diameter, which may come later
    // on the command line, so CheckOptions tests it.
    number("--obstruction", [&o](double d) { o.obstruction = d; },
           [](double d) { return d >= 0 ? nullptr : " (>= 0 mm)"; });
    option("--astigmatism", [&o](const std::string& v) -> Result {
        std::string error;
        // The 550 nm gives the wavelength for sizes stated in waves; the field itself holds the
        // surface's P-V in nanometres, whichever unit was typed.
        const auto nm = ParseAstigmatismSize(v, 550.0, &error);
        if (!nm) return error;
        o.mirror.astigmatism.dSurfacePvNm = *nm;
        return std::nullopt;
    });
    number("--astigmatism-axis", [&o](double d) { o.mirror.astigmatism.dAxisDeg = d; },
           [](double d) { return std::abs(d) <= 3600 ? nullptr : " (degrees, -3600..3600)"; });
    number("--rotation", [&o](double d) { o.mirror.dRotationDeg = d; },
           [](double d) { return std::abs(d) <= 3600 ? nullptr : " (degrees, -3600..3600)"; });
    line.Flag("--fixed-source", [&o] { o.bFixedSource = true; });
    number("--slit", [&o](double d) { o.dSlit = d; }, nullptr);
    // The test.
    count("--zones", 2, kMaxZones, " (2..40 zones)", [&o](long long n) {
        o.nZones = static_cast<int>(n);
    });
    // Stores a flag beside the number, because both kinds of sweep behave differently when no step
    // count was given.
    count("--steps", 2, 400, " (2..400 steps)", [&o](long long n) {
        o.nSteps = static_cast<int>(n);
        o.bStepsGiven = true;
    });
    number("--target-conic", [&o](double d) { o.targetConic = d; }, nullptr);
    line.Flag("--classic-sweep", [&o] { o.bClassicSweep = true; });
    count("--refine-steps", 0, 1000, " (0..1000 steps)", [&o](long long n) {
        o.nRefineSteps = static_cast<int>(n);
    });
    // Zero is refused, as a sweep with no travel between its steps would scan nothing.
    number("--increment",
           [&o](double d) {
               o.dIncrement = d;
               o.bIncrementGiven = true;
           },
           [](double d) { return d > 0 && d <= 10 ? nullptr : " (more than 0, at most 10 mm)"; });
    number("--start", [&o](double d) { o.start = d; }, nullptr);
    line.Flag("--cover-nulls", [&o] { o.bCoverNulls = true; });
    // The camera.
    option("--camera", [&o, invalid](const std::string& v) -> Result {
        int w = 0, h = 0;
        char tail = 0;
        // The trailing %c catches leftovers: "640x480" converts two items and passes, "640x480px"
        // converts three and "640" only one, so both are refused.
        if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 64 || h < 64 ||
            w > 8192 || h > 8192)
            return invalid("--camera", v, " (WxH, 64..8192 pixels each way)");
        o.nWidth = w;
        o.nHeight = h;
        return std::nullopt;
    });
    number("--noise", [&o](double d) { o.dNoise = d; },
           [](double d) { return d >= 0 ? nullptr : " (>= 0)"; });
    // The value arrives as a long long, hence the upper limit. The lower limit of 0 keeps the cast
    // to unsigned from wrapping a negative number.
    count("--seed", 0, INT64_MAX, " (a whole number >= 0)", [&o](long long n) {
        o.nSeed = static_cast<uint64_t>(n);
    });
    option("--sampling", [&o, invalid](const std::string& v) -> Result {
        if (v != "tick" && v != "camera") return invalid("--sampling", v, " (tick or camera)");
        o.bCameraRate = v == "camera";
        return std::nullopt;
    });
    count("--frames", 1, SSamplingPlan::kMaxFrames, " (1..10000 frames)", [&o](long long n) {
        o.frames = static_cast<int>(n);
    });
    number("--settle", [&o](double d) { o.settle = d; },
           [](double d) { return d >= 0 && d <= 60 ? nullptr : " (0..60 s)"; });
    // The stand.
    option("--stand", [&o, invalid](const std::string& v) -> Result {
        // Checked against the two names before the comparison below, so a misspelt kind does not
        // quietly become the stepper stand.
        if (v != "stepper" && v != "grbl") return invalid("--stand", v, " (stepper or grbl)");
        o.bGrbl = v == "grbl";
        return std::nullopt;
    });
    // The upper limit keeps the number within an int for the cast. 0 is not accepted, since the
    // field uses it for "not asked".
    count("--hang-up-after", 1, 1000000000, " (a number of polls >= 1)", [&o](long long n) {
        o.nHangUpAfter = static_cast<int>(n);
    });
    // The output.
    path("--save", o.strSave);
    path("--report", o.strReport);
    // The stand's physics.
    for (const std::string& name : StandPhysicsOptionNames())
        option(name.c_str(), [&o, name, invalid](const std::string& v) -> Result {
            // The reason lives only inside this if. The helper builds a string of its own from it,
            // so the returned message stays valid.
            if (auto why = TakeStandPhysicsOption(o.physics, name, v))
                return invalid(name.c_str(), v, why->c_str());
            return std::nullopt;
        });
}

// What the options say together; nothing when they agree, else the message for the user.
std::optional<std::string> CheckOptions(const SOptions& o) {
    // Conflicts are looked for after parsing, when the order of the options no longer matters. The
    // planned sweep is chosen without --cover-nulls too, so the flag's effect is to refuse the
    // options that would switch to the classic sweep.
    if (o.bCoverNulls && (o.start || o.bIncrementGiven || o.bClassicSweep))
        return "--cover-nulls plans the sweep itself: give neither --start, --increment nor "
               "--classic-sweep";
    if (o.bGrbl && o.nHangUpAfter > 0) return "--hang-up-after is for the stepper stand only";
    // Compares diameter with diameter: for a 150 mm mirror 75 passes and 76 is refused.
    if (o.obstruction && !(*o.obstruction <= o.mirror.dDiameter / 2))
        return "the obstruction's diameter must be at most half the mirror's diameter";
    // Tick sampling has a fixed rhythm, so these two are refused there instead of being ignored
    // without a word.
    if ((o.frames || o.settle) && !o.bCameraRate)
        return "--frames and --settle are for --sampling camera";
    if (!o.physics.air.IsStill() && !o.physics.bWaveOptics)
        return "moving air (--air-r0) needs --optics wave";
    // What the physics options demand of each other is left to their own check, whose answer
    // becomes the answer of this function.
    return o.physics.Check();
}

// The user at the keyboard: the serial port is the virtual stand's, the ROC input is answered
// with where the stand really stands, and every message is kept for the end.
class CSimulateHost : public CDocHost {
public:
    // Keeps a reference to the stand, not a copy, because EditRoc must see where it stands at the
    // moment of asking. The stand has to outlive the host; RunSimulate declares it first.
    CSimulateHost(std::string port, const CVirtualStand& stand)
        : m_strPort(std::move(port)), m_stand(stand) {}
    std::string ComPort() const override { return m_strPort; }
    // Only records the text. The tick loop polls this list, since a message while the test is
    // still running means it waits for a user who is not there.
    void MessageBox(const std::string& text) override { m_messages.push_back(text); }
    void OnTestStopped(const std::string& reason) override { m_stopped = reason; }
    // Returning true stands for the user pressing OK. Answering with the true position ties the
    // document's ROC scale to the stand's, which the later comparison with theory relies on.
    bool EditRoc(double* roc) override {
        *roc = m_stand.RocPosition();
        return true;
    }
    const std::vector<std::string>& Messages() const { return m_messages; }
    // Empty unless the document reported a stop; RunSimulate uses that to separate a failed stand
    // from a test that merely did not finish.
    const std::optional<std::string>& Stopped() const { return m_stopped; }

private:
    std::string m_strPort;
    const CVirtualStand& m_stand;
    std::vector<std::string> m_messages;
    std::optional<std::string> m_stopped;
};

// Gathers errors without storing them. After -0.003 and 0.004 the RMS is sqrt(0.000025 / 2), about
// 0.0035, and the largest is 0.004, by absolute value.
struct SErrorStats {
    double dSumSq = 0;
    double dMax = 0;
    int n = 0;
    void Add(double e) {
        dSumSq += e * e;
        dMax = std::max(dMax, std::abs(e));
        ++n;
    }
    // The 0 for an empty set only avoids a division by zero. It is no result, so the caller looks
    // at n before printing.
    double Rms() const { return n ? std::sqrt(dSumSq / n) : 0.0; }
};

// Returns 1 so that a caller can leave with it, store it as the status and go on, or drop it when
// several lines are to be printed.
int Fail(const std::string& text) {
    std::fprintf(stderr, "zonalyze-cli simulate: %s\n", text.c_str());
    return 1;
}

// Common form for both kinds of sweep, so that placing the stand and filling in the document need
// not ask which one was chosen.
struct SSweep {
    double dStart = 0;      // stage position of the first step, mm
    double dIncrement = 0;  // stage travel between steps, mm
};

// The zones' mean radii as the document computes them.
std::vector<double> ZoneRadii(double mirror, double obstruction, int zones) {
    // Splits the ring between obstruction and rim into equal widths and takes each middle. For
    // radii 75 and 10 mm and 40 zones the width is 1.625 mm, the first zone lies at 10.8125 and
    // the last at 74.1875. If the document's formula changes, this one must too, or the plan
    // serves other zones than the test reads.
    std::vector<double> r(static_cast<size_t>(zones));
    for (int i = 0; i < zones; ++i)
        r[static_cast<size_t>(i)] = ((mirror - obstruction) * (i + 0.5)) / zones + obstruction;
    return r;
}

// The planned sweep for the simulated mirror as a user would plan it: the target conic, the
// zones, the tester and the slit, the knife holding the document's target brightness on a
// mirror that reads the camera's full level over its background.
std::optional<SSweepPlan> PlannedSweep(const SOptions& o, const RenderConfig& config,
                                       int targetBrightness, double obstructionRadius,
                                       std::string* error) {
    // The plan input wants diameters for the mirror and its obstruction but radii for the zones,
    // hence the doubling and halving below.
    SSweepPlanInput in;
    in.dDiameter = o.mirror.dDiameter;
    in.dObstruction = 2 * obstructionRadius;
    in.dRoc = o.mirror.dRoc;
    // A different target conic plans for the mirror that was aimed at, while the simulated surface
    // keeps its own shape, as with an unfinished mirror.
    in.dTargetConic = o.targetConic.value_or(o.mirror.dConic);
    in.zoneRadius = ZoneRadii(o.mirror.dDiameter / 2, obstructionRadius, o.nZones);
    in.bMovingSource = !o.bFixedSource;
    in.dSlit = o.dSlit;
    // Turns a grey level into a share of the range between background and full light. With a
    // background of 7 and a full level of 247, a target of 127 would give 120 / 240 = 0.5. The
    // tolerance is a difference of levels, so the background is not subtracted from it.
    in.dBrightShare = (targetBrightness - config.dBackground) /
                      (config.dFullLevel - config.dBackground);
    in.dBrightShareTolerance = kDefaultTolerance / (config.dFullLevel - config.dBackground);
    // One motor step in mm, taken from the virtual stage's own constant so that the plan and the
    // stand agree on the finest move.
    in.dMicrostep = 1.0 / CVirtualStage::kDefaultStepsPerMm;
    // Without --steps the planner's own budget stays in force; the 100 in SOptions must not reach
    // it.
    if (o.bStepsGiven) in.nMaxSteps = o.nSteps;
    return PlanSweep(in, error);
}

}  // namespace

// Runs in a fixed order: check options and output names, build the render configuration, choose
// the sweep, set up stand and camera, configure the document, find the mirror, tick until the test
// ends, verify the stand, save, and print. Whatever can be refused as a bad argument comes first
// with status 2, while nothing has been written. From the stand onward most failures go through
// Fail and give 1.
int RunSimulate(int argc, char** argv) {
    SOptions opt;
    CCommandLine line("simulate", kUsage, {.suffix = " (see --help)"});
    DeclareOptions(line, opt);
    if (auto status = line.Parse(argc, argv)) return *status;
    if (auto error = CheckOptions(opt)) return line.Refuse(*error);
    // Before the test runs: it writes its own report into the working folder, then --save and
    // --report, and none of them may land on another.
    std::vector<SNamedFile> outputs = {{"the test's report", kReportFileName}};
    if (!opt.strSave.empty()) outputs.push_back({"--save", opt.strSave});
    // With the default name the test's own file already is the report, so listing it again would
    // make it clash with itself.
    if (opt.strReport != kReportFileName) outputs.push_back({"--report", opt.strReport});
    if (auto clash = SameFileClash({}, outputs)) {
        std::fprintf(stderr, "zonalyze-cli simulate: %s; nothing was run or written\n", clash->c_str());
        return 2;
    }

    RenderConfig config;
    config.mirror = opt.mirror;
    config.bMovingSource = !opt.bFixedSource;
    config.dSlitWidth = opt.dSlit;
    config.dReadNoise = opt.dNoise;
    // Switches off the shot noise along with the read noise, as the usage text promises for a
    // noise-free camera.
    if (opt.dNoise == 0) config.dElectronsPerLevel = 0;
    config.nSeed = opt.nSeed;
    config.Resize(opt.nWidth, opt.nHeight);
    // Comes after the resize and all the settings above, so the check sees the configuration that
    // will be rendered.
    if (auto error = CShadowgramRenderer::Check(config)) {
        std::fprintf(stderr, "zonalyze-cli simulate: %s\n", error->c_str());
        return 2;
    }

    const double mirrorRadius = opt.mirror.dDiameter / 2;
    // The default mirror's 20 mm obstruction, kept below a quarter of smaller mirrors.
    const double obstructionRadius =
        opt.obstruction ? *opt.obstruction / 2 : std::min(10.0, mirrorRadius / 4);
    // Any one of the three options is enough. CheckOptions has already refused them together with
    // --cover-nulls.
    const bool classic = opt.bClassicSweep || opt.start || opt.bIncrementGiven;
    SSweep sweep{opt.start.value_or(opt.mirror.dRoc - 0.5), opt.dIncrement};
    std::optional<SSweepPlan> plan;
    if (!classic) {
        std::string error;
        // Planning needs the brightness levels of the finished render configuration and happens
        // before the document exists, which is why the target brightness is handed in as a
        // constant.
        plan = PlannedSweep(opt, config, kDefaultTargetBrightness, obstructionRadius, &error);
        if (!plan) {
            std::fprintf(stderr, "zonalyze-cli simulate: no sweep can be planned: %s\n",
                         error.c_str());
            return 2;
        }
        sweep = {plan->Start(), plan->dIncrement};
    }
    // Applies to both kinds of sweep. A radius of curvature of 0.4 mm with the default start would
    // give -0.1 mm and end here.
    if (!(sweep.dStart > 0)) {
        std::fputs("zonalyze-cli simulate: the start position must lie in front of the mirror "
                   "(more than 0 mm)\n",
                   stderr);
        return 2;
    }

    // Created even when the GRBL board is used, because the code below polls it and reads its
    // counters in both cases.
    CVirtualStage stage;
    if (!stage.IsOpen()) return Fail(stage.Error());
    // The stand must be at the start position before the test begins: EditRoc reports this
    // position and the document counts its steps from there.
    stage.SetRocPosition(sweep.dStart);
    stage.SetKnifePosition(0.0);
    stage.SetHangUpAfterPolls(opt.nHangUpAfter);
    // The G-code stand: a board on a pseudo-terminal of its own, driven through the GRBL
    // driver; the stepper controller's line is then not used.
    std::unique_ptr<CVirtualGrbl> board;
    std::shared_ptr<CGrblStand> grbl;
    if (opt.bGrbl) {
        // Placed at the same start as the stepper stand, so the two kinds begin the test alike.
        board = std::make_unique<CVirtualGrbl>();
        if (!board->IsOpen()) return Fail(board->Error());
        board->SetRocPosition(sweep.dStart);
        board->SetKnifePosition(0.0);
        grbl = std::make_shared<CGrblStand>(board->SlavePath());
    }
    // The cast gives both branches of the conditional one type. Camera and host then see only the
    // common base and do not care which stand is in use.
    CVirtualStand& stand = board ? static_cast<CVirtualStand&>(*board) : stage;
    SStandPhysics physics = opt.physics;
    // One seed serves both the camera's noise and the air, so a run with moving air can be
    // repeated from --seed alone.
    physics.air.nSeed = opt.nSeed;
    CSimCamera camera(stand, config, physics);
    if (!camera.IsReady()) {
        std::fprintf(stderr, "zonalyze-cli simulate: %s\n", camera.Error()->c_str());
        return 2;
    }
    // With the GRBL board the document gets no port name; its axes are attached as drivers just
    // below.
    CSimulateHost host(board ? std::string() : stage.SlavePath(), stand);
    CLumetryDoc doc(host);  // its stage controller takes the virtual stage's port
    if (grbl) {
        // Both axes come from the same CGrblStand and so share one serial line. X carries the ROC
        // and Y the knife, both counting in the positive direction.
        doc.m_pStage->SetRocDriver(grbl->Axis('X', +1, kGrblFeed));
        doc.m_pStage->SetKnifeDriver(grbl->Axis('Y', +1, kGrblFeed));
    }

    // The plan was computed from the constants at the top. With another target or tolerance in the
    // document, the knife would hold a brightness that the step positions were not planned for.
    if (doc.m_nTargetBrightness != kDefaultTargetBrightness || doc.m_nTolerance != kDefaultTolerance)
        return Fail("the document's target brightness is not the one the sweep was planned for");
    doc.m_nZones = opt.nZones;
    // A plan decides its own number of steps, which may be lower than the budget given with
    // --steps.
    doc.m_nRocSteps = plan ? plan->Steps() : (opt.bStepsGiven ? opt.nSteps : 100);
    doc.m_dRocIncrement = sweep.dIncrement;
    // Refinement belongs to the planned sweep; a classic sweep runs without it whatever
    // --refine-steps says.
    doc.m_refine.bEnabled = plan && opt.nRefineSteps > 0;
    doc.m_refine.nBudget = opt.nRefineSteps;
    if (plan) {
        // Hands over the individual moves, since a plan need not be uniform and the single
        // increment set above cannot describe it.
        doc.m_sweep.moves = plan->moves;
        char apart[96];
        if (plan->bUniform)
            std::snprintf(apart, sizeof apart, "%.4f mm apart", plan->dIncrement);
        else
            std::snprintf(apart, sizeof apart,
                          "%.4f to %.4f mm apart (finer near the nulls of short straight parts)",
                          plan->dFinest, plan->dIncrement);
        // Goes to stderr, so that stdout holds only the result lines.
        std::fprintf(stderr,
                     "zonalyze-cli simulate: planned sweep: %d steps from %.4f to %.4f mm, %s, "
                     "about %.0f minutes on a stand\n",
                     plan->Steps(), plan->Start(), plan->End(), apart, plan->dSeconds / 60);
    }
    doc.m_dMirrorRadius = mirrorRadius;
    doc.m_dObstructionRadius = obstructionRadius;
    doc.m_bMovingSource = !opt.bFixedSource;
    // Called once the zone count and both radii are in the document, as the zone arrays depend on
    // them.
    doc.AllocateZoneArrays(false);
    // With diffraction on the stand the program is told the slit, as a user knows it: the
    // readings then carry the test's diffraction limit in their sigma.
    if (opt.physics.bWaveOptics) doc.m_tester.dSlitWidth = opt.dSlit;
    doc.m_sampling.bCameraRate = opt.bCameraRate;
    if (opt.frames) doc.m_sampling.nFrames = *opt.frames;
    // Without --settle the document waits as long as the virtual stand really needs, so samples
    // are not taken while it still moves.
    doc.m_sampling.dSettleSeconds = opt.settle.value_or(camera.SettleSeconds());
    // Must follow the sampling settings above, from which the tick's length comes. Camera and
    // document then agree on how much time one frame stands for.
    camera.SetFrameInterval(doc.m_sampling.TickSeconds());

    // One frame rendered and handed to the document. The document's work advances through these
    // calls, so nothing happens between them unless a tick is made.
    auto tick = [&] { doc.OnNewFrame(camera.GetFrame()); };
    const auto began = std::chrono::steady_clock::now();

    // Finding the mirror needs it evenly lit: the first sample is taken with the knife out.
    camera.SetKnifeWithdrawn(true);
    // Only starts the sample; the frames that fill it come from the loop below, exactly one
    // sample's worth.
    doc.OnCollectSamples();
    for (int i = 0; i < doc.m_sampling.FramesPerSample(); ++i) tick();
    if (!doc.m_bSampled) return Fail("the first sample did not complete");
    doc.OnFindMirror();
    // The knife back in at its position on the axis, and the live picture to watch it cut.
    camera.SetKnifeWithdrawn(false);
    doc.OnViewOnline();

    // Switching to automatic sends the first lines to the stand. A driver that cannot take them is
    // reported here, before a test is begun.
    if (!doc.m_pStage->SetRocAutomatic(true) || !doc.m_pStage->SetKnifeAutomatic(true))
        return Fail(doc.m_pStage->LastError());
    // The virtual stage counts lines only when it reads them, so it has to be polled before its
    // counter is looked at. A count of 0 then means that nothing arrived.
    stage.Poll();
    if (!board && stage.InitCommands() < 1)
        return Fail("the stage controller did not reach the virtual stage on '" +
                    stage.SlavePath() + "'");

    doc.OnStartTest();  // the ROC input is answered with the stage's true position
    camera.FixSourceHere();
    // Read after the start, when the document has taken over the position from EditRoc. The source
    // was fixed at that same place, and the theory for a fixed source needs it.
    const double source = doc.m_dRocReference;
    // Room for some thirty knife corrections a ROC step, whatever its sampling.
    const int64_t cycle = doc.m_sampling.FramesPerSample() + 3 * std::max(doc.m_nPause, doc.m_sampling.SettleTicks()) + 2;
    // Guards against a test that never ends. If a sample is 5 frames and the longer wait 3 ticks,
    // a cycle is 5 + 9 + 2 = 16 ticks; 100 steps with 60 for refinement then allow 1000 + 160 * 31
    // * 16 = 80360.
    const int64_t limit = 1000 + static_cast<int64_t>(doc.m_nRocSteps + opt.nRefineSteps) * 31 * cycle;
    int64_t ticks = 0;
    while (doc.m_bTestRunning && ticks < limit) {
        tick();
        ++ticks;
        // The running flag matters here: the message of a finished test comes with the flag
        // already down and is examined further below.
        if (!host.Messages().empty() && doc.m_bTestRunning) break;  // a prompt: not automatic
        // The board moves in its own time; a tick while it does only looks.
        if (board) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    // Every line the controller got out must have reached the stand and been carried out; a
    // stand that lost or misread one stands somewhere else than the readings say.
    stage.Poll();
    // Compared only after the poll above, which lets the stage read what is still waiting on the
    // line.
    const int64_t sent = doc.m_pStage->LinesSent();
    const int64_t carried = stage.InitCommands() + stage.RocMoves() + stage.KnifeMoves();
    std::string standError;
    if (board) {
        // The board reports where it stands: the readings' positions must be its own.
        const double rocOff = doc.m_pStage->m_dRocPos - board->RocPosition();
        const double knifeOff = doc.m_pStage->m_dKnifePos - board->KnifePosition();
        // Allows for rounding in the coordinates and nothing more; a single missed step would be
        // far larger.
        if (std::abs(rocOff) > 1e-6 || std::abs(knifeOff) > 1e-6)
            standError = "the virtual GRBL board stands " + std::to_string(rocOff) +
                         " mm (ROC) and " + std::to_string(knifeOff) +
                         " mm (knife) away from where the stage controller put it";
    } else if (stage.IgnoredLines() > 0)
        standError = "the virtual stage did not understand " + std::to_string(stage.IgnoredLines()) +
                     " line(s), the last '" + stage.LastLine() + "'";
    else if (carried != sent)
        standError = "the stage controller sent " + std::to_string(sent) +
                     " lines, the virtual stage carried out " + std::to_string(carried) +
                     " (ROC moves " + std::to_string(stage.RocMoves()) + ", knife moves " +
                     std::to_string(stage.KnifeMoves()) + ")";

    std::string error;
    // A stopped test is dealt with first, as its rows can still be kept. A disagreement of the
    // stand is printed before the reason, because it may explain the stop.
    if (host.Stopped()) {
        if (!standError.empty())
            std::fprintf(stderr, "zonalyze-cli simulate: %s\n", standError.c_str());
        Fail(*host.Stopped());
        // The rows are kept in the test file, which marks them as a test that did not complete.
        const int rows = doc.m_test.nRecordedSteps;
        // The results of Fail are dropped in these branches: they add lines to the account, and
        // the status is 1 in each case.
        if (opt.strSave.empty())
            Fail("the " + std::to_string(rows) + " recorded row(s) are not kept: --save FILE.lum keeps them");
        else if (!doc.SaveFile(opt.strSave, &error))
            Fail(error);
        else if (rows > 0)
            Fail("the " + std::to_string(rows) + " recorded row(s) were saved to '" + opt.strSave +
                 "' as a test that did not complete");
        return 1;
    }
    // Evaluated is completed: a report the working folder cannot take (a folder where nothing
    // can be made) must not cost the finished test, which is saved first.
    const bool evaluated = !doc.m_bTestRunning && doc.m_bResults;
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test on the last message.
    const bool completed = evaluated && !host.Messages().empty() &&
                           host.Messages().back().rfind(kCompletion, 0) == 0;
    std::optional<std::string> reportError;
    // The test was evaluated but did not end with the completion message, so the last message is
    // taken as the reason the report is absent.
    if (evaluated && !completed)
        reportError = host.Messages().empty() ? std::string("the report was not written") : host.Messages().back();
    if (!evaluated) {
        for (const std::string& m : host.Messages())
            std::fprintf(stderr, "zonalyze-cli simulate: message: %s\n", m.c_str());
        // Tells the two remaining ways out of the loop apart: ticks used up, or a message that
        // waited for an answer.
        if (doc.m_bTestRunning && ticks >= limit)
            return Fail("the test did not complete within " + std::to_string(limit) + " ticks");
        return Fail("the test did not complete");
    }
    // If the stand is not where the document believes, the readings belong to other positions. The
    // command therefore leaves before saving or printing them.
    if (!standError.empty()) return Fail(standError);

    // The document first: a report that cannot be written must not cost the finished test.
    int status = 0;
    // A failed save only sets the status; the readings are still printed, since they are otherwise
    // lost with the process.
    if (!opt.strSave.empty() && !doc.SaveFile(opt.strSave, &error)) status = Fail(error);
    // Mentions the saved file only if --save was given and worked, which status still being 0
    // shows at this point.
    if (reportError)
        status = Fail("the test completed, but its report could not be written: " + *reportError +
                      (opt.strSave.empty() || status != 0 ? "" : "; the test was saved to '" + opt.strSave + "'"));
    if (opt.strReport != kReportFileName && !doc.WriteReport(opt.strReport, &error))
        status = Fail(error);

    // Taken from the renderer that made the pictures, so theory and simulated camera share the
    // same mirror.
    const CMirrorOptics& optics = camera.Renderer().Optics();
    // The fixed-source reading is halfway between the knife and the source: so is its theory.
    // A mirror that is not round nulls where its zone's arcs balance, as the scan sees them.
    auto theory = [&](double h) {
        const double knife = optics.ZoneNull(h, !opt.bFixedSource, source);
        // With the knife's null at 2401 mm and the source at 2399 the fixed-source theory is 2400.
        // For a moving source the knife's position is the reading.
        return opt.bFixedSource ? (knife + source) / 2 : knife;
    };
    const double mmPerPx = config.MmPerPixel();
    // Three separate sets because their reference or their zones differ: the classic reading
    // against each of two theories, and the precise reading against the nominal one.
    SErrorStats sampled, nominal, precise;
    for (int z = 0; z < doc.m_nZones; ++z) {
        const double radius = doc.m_pZoneRadius[z];
        // Truncates to whole pixels: with a mirror radius of 200 px for 75 mm, a zone at 10.8125
        // mm falls on 28.8 px and becomes 28. The sampled radius is therefore not quite the
        // zone's, and it is capped at the rim because the radius found in the picture is itself
        // rounded.
        const int rPx = static_cast<int>(doc.m_nRadiusPx * radius / doc.m_dMirrorRadius);
        const double hSampled = std::min(ZoneScanSampledRadius(rPx) * mmPerPx, mirrorRadius);
        const double roc = doc.m_dZoneRoc[z];
        // The first compares a reading with the place really scanned, the second with the zone as
        // named. Their difference shows what the pixel grid costs.
        const double t = theory(hSampled), tn = theory(radius);
        if (doc.ClassicZoneCrossed(z)) {
            sampled.Add(roc - t);
            nominal.Add(roc - tn);
            std::printf("zone %d radius %f roc %f theory %f error %f nominal-theory %f "
                        "nominal-error %f",
                        z, radius, roc, t, roc - t, tn, roc - tn);
        } else {
            // The classic scan found no sign change: its ROC is the first step's (as the
            // report keeps it), no reading, so it has no error and stays out of the figures.
            std::printf("zone %d radius %f roc %f theory %f error none nominal-theory %f "
                        "nominal-error none",
                        z, radius, roc, t, tn);
        }
        const SPreciseZone& p = doc.m_precise.zones[static_cast<size_t>(z)];
        if (doc.m_precise.bResults && p.HasNull()) {
            // Measured against the nominal theory, since the precise reading refers to the zone's
            // own radius and not to a whole pixel.
            precise.Add(p.dRoc - tn);
            std::printf(" precise %f sigma %f precise-error %f", p.dRoc, p.dSigma, p.dRoc - tn);
            // The slit width is given to the document above only for wave optics, so this column
            // depends on the chosen physics and a reader of the output must treat it as optional.
            if (doc.m_tester.Known())
                std::printf(" diffraction-sigma %f", doc.m_precise.diffraction[static_cast<size_t>(z)]);
        } else {
            std::printf(" precise none");
        }
        // Flags are asked for only if there are precise results, but also for a zone without a
        // null. The line break is printed here in both cases, ending the pieces written above.
        const std::string flags = doc.m_precise.bResults ? PreciseFlagList(p.nFlags) : "";
        std::printf("%s\n", flags.empty() ? "" : (" flags " + flags).c_str());
    }
    // Prints "none" for an empty set, as a 0 would look like a perfect result. The nominal set
    // needs no test of its own because both are filled together.
    if (sampled.n > 0)
        std::printf("rms-error %f\nmax-error %f\nnominal-rms-error %f\nnominal-max-error %f\n",
                    sampled.Rms(), sampled.dMax, nominal.Rms(), nominal.dMax);
    else
        std::printf("rms-error none\nmax-error none\nnominal-rms-error none\nnominal-max-error none\n");
    if (precise.n > 0)
        std::printf("precise-rms-error %f\nprecise-max-error %f\n", precise.Rms(), precise.dMax);
    // Counts the ticks of the test loop alone; the frames of the first sample are not included.
    std::printf("ticks %" PRId64 "\n", ticks);
    // Time a stand would have taken, not the time spent here: 1200 ticks of one second give
    // 1200.0. The computing time goes to stderr below.
    std::printf("stand-seconds %.1f\n", static_cast<double>(ticks) * doc.m_sampling.TickSeconds());
    // Begins a line that is finished further down with the frame count, so nothing else should be
    // written to stderr in between.
    std::fprintf(stderr,
                 "zonalyze-cli simulate: mirror found at (%d, %d), radius %d px", doc.m_nCenterX,
                 doc.m_nCenterY, doc.m_nRadiusPx);
    if (doc.m_precise.mirror.bValid)
        std::fprintf(stderr, "; to a fraction of a pixel (%.3f, %.3f), radius %.3f px",
                     doc.m_precise.mirror.dCenterX, doc.m_precise.mirror.dCenterY, doc.m_precise.mirror.dRadius);
    std::fprintf(stderr, "; %d frames rendered in %.1f s\n", camera.FramesRendered(), seconds);
    if (camera.UndersampledFrames() > 0)
        std::fprintf(stderr,
                     "zonalyze-cli simulate: %d frames had a phase steeper than the wave renderer's "
                     "finest grid holds; their pictures, and the readings from them, are not to be "
                     "trusted\n",
                     camera.UndersampledFrames());
    // What the refinement did with its budget: the ticks and the time on a stand grow with it.
    if (doc.m_refine.bEnabled) {
        // The number of revisited steps is what was used, which can stay below the budget.
        std::fprintf(stderr, "zonalyze-cli simulate: refinement: %zu of %d steps, %zu zones revisited",
                     doc.m_refine.roc.size(), doc.m_refine.nBudget, doc.m_refine.zones.size());
        if (doc.m_refine.nLeftOut > 0)
            std::fprintf(stderr, ", %d more needed it beyond the budget", doc.m_refine.nLeftOut);
        std::fputs("\n", stderr);
    }
    if (doc.m_test.nOffBandSteps > 0)
        std::fprintf(stderr,
                     "zonalyze-cli simulate: %d steps recorded with the brightness outside the "
                     "band (one knife step crosses it)\n",
                     doc.m_test.nOffBandSteps);
    if (!doc.m_precise.bResults) {
        std::fputs("zonalyze-cli simulate: no precise readings: the mirror's rim could not be "
                   "traced to a fraction of a pixel\n",
                   stderr);
        // The classic readings have been printed, but without precise ones the command still
        // counts as failed. An earlier failure keeps its status.
        if (status == 0) status = 1;
    }
    // A failure outranks status 3, so a script that sees 3 knows the outputs were written.
    if (status != 0) return status;
    if (!doc.ZonesWithoutNull().empty()) {
        std::string note = doc.NoNullNote();
        // Splits the note so that each line gets the program's prefix. The min turns "no further
        // line break" into the end of the text, and a note ending in a break yields no empty last
        // line.
        for (size_t at = 0; at < note.size();) {
            const size_t end = std::min(note.find('\n', at), note.size());
            std::fprintf(stderr, "zonalyze-cli simulate: %s\n", note.substr(at, end - at).c_str());
            at = end + 1;
        }
        return 3;
    }
    return 0;
}
