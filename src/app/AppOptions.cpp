/*
 * Turns the command line into an SAppOptions or into a single error text. The loop reads the
 * arguments and checks each value by itself; the checks after it judge combinations, which works
 * only once all arguments are known and lets options come in any order. Local flags remember that
 * an option was typed, even when its value equals the default. The first problem ends the parse,
 * so the caller gets either a complete result or none. The usage text is written by hand and has
 * to be kept in step with the parser.
 */
#include "AppOptions.h"

#include <cmath>

#include <QRegularExpression>

#include "SimulatedStand.h"
#include "sim/MirrorOptics.h"
#include "doc/LumetryDoc.h"
#include "sim/StandPhysicsOptions.h"

#include <algorithm>

namespace {
// Beyond a minute a tick is no longer a tick; below 1 ms the timer only spins.
constexpr int kMinTickMs = 1;
// Both tick limits are inclusive. The refusal of --tick-ms spells them out as 1 and 60000, so the
// text has to change with them.
constexpr int kMaxTickMs = 60000;
}  // namespace

// Returns one string literal joined from the pieces, so the pointer stays valid for the whole run
// and nobody frees it. The defaults it quotes, such as 640x480, 1000 ms and 30 frames, repeat the
// initial values in SAppOptions and must change with them.
const char* AppUsage() {
    return "usage: zonalyze [--port PATH|none] [--stand stepper|grbl]\n"
           "                [--roc-focuser DEVICE[@HOST[:PORT]] --roc-steps-per-mm N]\n"
           "                [--camera PATH|indi:DEVICE[@HOST[:PORT]]|WxH] [--simulate]\n"
           "                [--tick-ms N] [--screenshot FILE.png] [--screenshot-results FILE.png]\n"
           "                [--screenshot-readings FILE.png] [--screenshot-manual FILE.png]\n"
           "                [--astigmatism SIZE] [--astigmatism-axis DEG] [--rotation DEG]\n"
           "                [--mirror FILE.mirror [--screenshot-mirror FILE.png]]\n"
           "                [--sampling tick|camera] [--frames N] [--optics wave|geometric]\n"
           "                [--air-r0 MM] [--air-speed MM_PER_S] [--drift UM_PER_MIN]\n"
           "                [--gamma G] [--bits N] [--jpeg Q] [--home] [FILE.lum]\n"
           "  --port PATH|none  the stage's serial port; answers the port dialog\n"
           "  --stand KIND      what is on the port: stepper (the stepper controller's command\n"
           "                    lines, the default) or grbl (a GRBL 1.1 G-code board, X the ROC\n"
           "                    axis, Y the knife); with --simulate, the virtual stand's kind\n"
           "  --roc-focuser DEVICE[@HOST[:PORT]]\n"
           "                    the ROC axis is this focuser behind an INDI server (default\n"
           "                    localhost:7624); needs --roc-steps-per-mm\n"
           "  --roc-steps-per-mm N\n"
           "                    the focuser's steps per mm\n"
           "  --camera PATH     the V4L2 camera (default /dev/video0)\n"
           "  --camera indi:DEVICE[@HOST[:PORT]]\n"
           "                    a camera behind an INDI server (default localhost:7624), e.g.\n"
           "                    indi:CCD Simulator\n"
           "  --camera WxH      with --simulate: the virtual camera's picture size (default\n"
           "                    640x480, 160x120 to 4096x4096); the mirror scales with it\n"
           "  --simulate        the virtual test stand: a simulated mirror, camera and controller\n"
           "  --tick-ms N       with --simulate: the timer tick in ms (default 1000)\n"
           "  --sampling MODE   tick (one frame a tick, the default) or camera (frames at the\n"
           "                    camera's rate, the timer ticking at it)\n"
           "  --frames N        frames a sample with --sampling camera (default 30)\n"
           "  --optics MODE     with --simulate: wave or geometric (the default) optics\n"
           "  --air-r0 MM       with --simulate: moving air of this Fried parameter at 550 nm\n"
           "                    (needs --optics wave); --air-speed MM_PER_S its drift\n"
           "  --drift UM_PER_MIN\n"
           "                    with --simulate: the mirror's radius changes at this rate\n"
           "  --gamma G, --bits N, --jpeg Q\n"
           "                    with --simulate: the virtual camera's gamma, depth (8 or 12)\n"
           "                    and JPEG quality\n"
           "  --screenshot F    with --simulate: sample, find the mirror, sample again, scan the\n"
           "                    zones, save the window as F and quit (the stand by hand,\n"
           "                    unless --port is given)\n"
           "  --screenshot-results F\n"
           "                    with --simulate: run a whole test on the virtual stand (sample,\n"
           "                    find the mirror, both axes automatic, start the test), save the\n"
           "                    results window as F and quit; exit 1 if the test did not complete\n"
           "  --screenshot-readings F\n"
           "                    open File > New from Readings, type a Couder-mask session of a\n"
           "                    200 mm f/6 mirror into it, save the editor with its verdict as F\n"
           "                    and quit\n"
           "  --screenshot-manual F\n"
           "                    with --simulate: start a test with both axes worked by hand,\n"
           "                    save the window with the prompt that sets the knife at the first\n"
           "                    ROC step as F, abort the test and quit\n"
           "  --astigmatism SIZE\n"
           "                    with --simulate: astigmatism of the simulated mirror, 0.3wave\n"
           "                    (wavefront P-V in waves of 550 nm) or 80nm (surface P-V)\n"
           "  --astigmatism-axis DEG\n"
           "                    with --simulate: its axis on the mirror, degrees from the mark\n"
           "  --rotation DEG    with --simulate: the mirror turned on the stand, degrees\n"
           "  --mirror FILE     open the mirror's notebook FILE.mirror in its window\n"
           "  --screenshot-mirror F\n"
           "                    with --mirror: save the mirror window as F and quit\n"
           "  --home            work in the home folder: the report zonalyze.txt and file names\n"
           "                    without a folder are taken there (the desktop menu starts so)\n";
}

// On refusal the result is empty and the reason is in *error, if error is not null. --help does
// not end the parse: the remaining arguments are still checked, and the caller has to look at
// opt.help. When an option with a value is repeated, the last value wins; a second test file is
// refused instead.
std::optional<SAppOptions> ParseAppOptions(const QStringList& args, std::string* error) {
    SAppOptions opt;
    // These flags tell "typed" from "left at its default": --tick-ms 1000 changes nothing in opt,
    // yet it must be refused without --simulate.
    bool tickGiven = false;
    bool cameraGiven = false;
    bool framesGiven = false;
    bool physicsGiven = false;
    bool simulatedMirror = false;
    // The focuser's name and its steps come from two options in either order, so they are
    // collected here and joined after the loop.
    std::string focuser;
    double focuserSteps = 0;
    // The refusals below go through this helper, which returns the empty result so that a branch
    // can report and leave in one statement.
    auto fail = [error](const std::string& text) -> std::optional<SAppOptions> {
        if (error) *error = text;
        return std::nullopt;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the following argument and moves i onto it, so that the loop's own ++i continues
        // behind the value. A leading dash is not examined, which is what lets "--rotation -15"
        // work. At the end of the list it returns false and leaves both i and *out as they were.
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i].toStdString();
            return true;
        };
        // Declared inside the loop, so it starts empty for each argument and a message cannot
        // quote the value of an earlier option.
        std::string v;
        if (a == "--help" || a == "-h") {
            opt.help = true;
        } else if (a == "--port") {
            if (!value(&v) || v.empty()) return fail("--port needs a device path or 'none'");
            // "none" in any letter case becomes an empty string, which differs from an unset port:
            // a set but empty one still answers the port dialog, an unset one leaves the question
            // open.
            opt.port = (QString::fromStdString(v).compare("none", Qt::CaseInsensitive) == 0) ? "" : v;
        } else if (a == "--camera") {
            if (!value(&v) || v.empty()) return fail("--camera needs a device path");
            // Stored as plain text for now: whether it names a device or a picture size depends on
            // --simulate, which may come later on the line.
            opt.camera = v;
            cameraGiven = true;
        } else if (a == "--stand") {
            if (!value(&v) || (v != "stepper" && v != "grbl"))
                return fail("--stand needs stepper or grbl");
            opt.stand.bGrbl = v == "grbl";
            opt.standGiven = true;
        } else if (a == "--roc-focuser") {
            if (!value(&v) || v.empty()) return fail("--roc-focuser needs DEVICE[@HOST[:PORT]]");
            focuser = v;
        } else if (a == "--roc-steps-per-mm") {
            if (!value(&v)) return fail("--roc-steps-per-mm needs a number");
            bool ok = false;
            focuserSteps = QString::fromStdString(v).toDouble(&ok);
            if (!ok || !(focuserSteps > 0) || focuserSteps > 1e7)
                return fail("--roc-steps-per-mm needs a number of steps per mm from 1 to 10000000");
        } else if (a == "--home") {
            opt.home = true;
        } else if (a == "--simulate") {
            opt.simulate = true;
        } else if (a == "--tick-ms") {
            if (!value(&v)) return fail("--tick-ms needs a number of milliseconds");
            bool ok = false;
            const int ms = QString::fromStdString(v).toInt(&ok);
            // ok is false for text that is not entirely a whole number, such as "1.5" or "10ms",
            // so those are refused together with values outside the limits.
            if (!ok || ms < kMinTickMs || ms > kMaxTickMs)
                return fail("--tick-ms needs a whole number from 1 to 60000, not '" + v + "'");
            opt.tickMs = ms;
            tickGiven = true;
        } else if (a == "--sampling") {
            if (!value(&v) || (v != "tick" && v != "camera"))
                return fail("--sampling needs tick or camera");
            // Needs no flag of its own, because --sampling tick merely confirms the default. The
            // check of --frames after the loop reads the final value.
            opt.cameraRate = v == "camera";
        } else if (a == "--frames") {
            bool ok = false;
            // With no value following, n is 0, ok stays false and v stays empty, so a missing
            // number ends in the same refusal as a bad one and the message quotes ''.
            const int n = value(&v) ? QString::fromStdString(v).toInt(&ok) : 0;
            // The message spells the upper limit out as 10000 and has to be changed along with
            // kMaxFrames.
            if (!ok || n < 1 || n > SSamplingPlan::kMaxFrames)
                return fail("--frames needs a whole number from 1 to 10000, not '" + v + "'");
            opt.frames = n;
            framesGiven = true;
        } else if (std::find(StandPhysicsOptionNames().begin(), StandPhysicsOptionNames().end(),
                             a.toStdString()) != StandPhysicsOptionNames().end()) {
            // The virtual stand's physics options are recognised by the list of names from
            // StandPhysicsOptionNames(), so a name added there reaches this branch without a new
            // one here.
            const std::string name = a.toStdString();
            if (!value(&v)) return fail(name + " needs a value");
            // A returned text means refusal. It is appended straight after the option's name, so
            // it has to bring its own separator. Whether the values fit together is left to
            // opt.physics.Check() after the loop.
            if (auto why = TakeStandPhysicsOption(opt.physics, name, v))
                return fail("invalid value '" + v + "' for " + name + *why);
            physicsGiven = true;
        } else if (a == "--screenshot") {
            if (!value(&v) || v.empty()) return fail("--screenshot needs a file name");
            opt.screenshot = v;
        } else if (a == "--screenshot-results") {
            if (!value(&v) || v.empty()) return fail("--screenshot-results needs a file name");
            opt.screenshotResults = v;
        } else if (a == "--screenshot-readings") {
            if (!value(&v) || v.empty()) return fail("--screenshot-readings needs a file name");
            opt.screenshotReadings = v;
        } else if (a == "--screenshot-manual") {
            if (!value(&v) || v.empty()) return fail("--screenshot-manual needs a file name");
            opt.screenshotManual = v;
        } else if (a == "--astigmatism") {
            std::string why;
            if (!value(&v)) return fail("--astigmatism needs a size (0.3wave or 80nm)");
            // 550 nm is the wavelength for sizes given in waves, the same one the usage text
            // states. On refusal the parser's own words in why become the error.
            const auto nm = ParseAstigmatismSize(v, 550.0, &why);
            if (!nm) return fail(why);
            opt.astigmatismNm = *nm;
            simulatedMirror = true;
        } else if (a == "--astigmatism-axis" || a == "--rotation") {
            // One branch serves both angles; the option's name decides at the end which field
            // receives the value. A missing value leaves ok false and is refused like a bad
            // number.
            bool ok = false;
            const double deg = value(&v) ? QString::fromStdString(v).toDouble(&ok) : 0.0;
            // The test for a finite number is needed because every comparison with NaN is false,
            // so "nan" would pass the range check alone. The limit allows ten turns either way,
            // and the angle is stored as typed, not reduced to one turn.
            if (!ok || !std::isfinite(deg) || std::abs(deg) > 3600)
                return fail(a.toStdString() + " needs a number of degrees, -3600..3600");
            (a == "--rotation" ? opt.rotationDeg : opt.astigmatismAxisDeg) = deg;
            simulatedMirror = true;
        } else if (a == "--mirror") {
            if (!value(&v) || v.empty()) return fail("--mirror needs a mirror file");
            opt.mirror = v;
        } else if (a == "--screenshot-mirror") {
            if (!value(&v) || v.empty()) return fail("--screenshot-mirror needs a file name");
            opt.screenshotMirror = v;
        } else if (a.startsWith("-") && a.size() > 1) {
            // The length check lets a lone "-" through to the next branch, where it counts as a
            // file name.
            return fail("unknown option '" + a.toStdString() + "'");
        } else {
            // An argument that is not an option is the test file. The first name is kept and a
            // second is refused rather than replacing it.
            if (!opt.document.empty()) return fail("only one test file can be opened");
            opt.document = a.toStdString();
        }
    }
    // Without --camera this is skipped and the virtual camera keeps the size set in SAppOptions,
    // 640 x 480.
    if (opt.simulate && cameraGiven) {
        // The virtual stand has no device: its camera takes a picture size.
        static const QRegularExpression size("^([0-9]{1,5})[xX]([0-9]{1,5})$");
        // At most five digits a side keeps the numbers within int, 99999 at the largest.
        const auto m = size.match(QString::fromStdString(opt.camera));
        // Text that does not match gives 0, which is below the minimum, so a wrong form and a
        // wrong size share one refusal: "800x600" passes, while "80x600" and "/dev/video0" do not.
        const int w = m.hasMatch() ? m.captured(1).toInt() : 0;
        const int h = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (w < CSimulatedStand::kMinWidth || h < CSimulatedStand::kMinHeight ||
            w > CSimulatedStand::kMaxWidth || h > CSimulatedStand::kMaxHeight)
            return fail("--camera with --simulate takes the virtual camera's picture size WxH, "
                        "from 160x120 to 4096x4096, not '" + opt.camera + "'");
        // opt.camera still holds the typed size text afterwards; with --simulate these two fields
        // are the ones to read.
        opt.simWidth = w;
        opt.simHeight = h;
    }
    // Accepted step values are above 0, so 0 here means that --roc-steps-per-mm was not given.
    // Either option without the other is refused.
    if (!focuser.empty()) {
        if (focuserSteps <= 0) return fail("--roc-focuser needs --roc-steps-per-mm");
        opt.stand.rocFocuser = FocuserSettings(focuser, focuserSteps);
        // FocuserSettings gives an empty result for a text it cannot use as an address; the steps
        // were already checked in the loop.
        if (!opt.stand.rocFocuser) return fail("--roc-focuser needs DEVICE[@HOST[:PORT]]");
        // A focuser is part of the stand, so naming one counts as choosing the stand even without
        // --stand.
        opt.standGiven = true;
    } else if (focuserSteps > 0) {
        return fail("--roc-steps-per-mm is for --roc-focuser");
    }
    // A real stand's timing is one second per tick: the pauses are counted in ticks.
    if (tickGiven && !opt.simulate) return fail("--tick-ms is only for --simulate");
    if (physicsGiven && !opt.simulate)
        return fail("--optics, --air-r0, --air-speed, --drift, --gamma, --bits and --jpeg are only for --simulate");
    // Runs even when no physics option was typed, so the defaults of SStandPhysics must pass it
    // too.
    if (auto why = opt.physics.Check()) return fail(*why);
    // Placed after the loop so that --frames 50 may stand before --sampling camera.
    if (framesGiven && !opt.cameraRate) return fail("--frames is for --sampling camera");
    if (!opt.screenshot.empty() && !opt.simulate) return fail("--screenshot is only for --simulate");
    if (!opt.screenshotResults.empty() && !opt.simulate)
        return fail("--screenshot-results is only for --simulate");
    if (!opt.screenshotManual.empty() && !opt.simulate)
        return fail("--screenshot-manual is only for --simulate");
    // simulatedMirror is set by the three mirror options, so an angle of 0 typed without
    // --simulate is refused as well.
    if (simulatedMirror && !opt.simulate)
        return fail("--astigmatism, --astigmatism-axis and --rotation are only for --simulate");
    if (!opt.screenshotMirror.empty() && opt.mirror.empty()) return fail("--screenshot-mirror needs --mirror");
    // Each !empty() adds 0 or 1: --screenshot together with --screenshot-manual makes 2 and is
    // refused. The mirror window's picture is not counted, so it can be combined with one of
    // these.
    const int pictures = !opt.screenshot.empty() + !opt.screenshotResults.empty() +
                         !opt.screenshotReadings.empty() + !opt.screenshotManual.empty();
    if (pictures > 1)
        return fail("--screenshot, --screenshot-results, --screenshot-readings and "
                    "--screenshot-manual make one picture each: give one of them");
    return opt;
}
