// zonalyze-cli compare: an interferometer's wavefront (.wft or numpy .npz) held against the
// knife-edge reduction of the same mirror.
#include <cstdio>
#include <cstring>
#include <string>

#include "CliCommands.h"
#include "CommandLine.h"
#include "ReduceInputs.h"
#include "doc/TextFile.h"
#include "formats/NpzWavefront.h"
#include "formats/WavefrontCompare.h"
#include "formats/WftFile.h"
#include "io/RegularFile.h"

namespace {

// Built on the first call and kept for the life of the process, so the c_str() handed to the
// command line stays valid throughout the run.
const std::string& Usage() {
    static const std::string usage =
        std::string(
            "Usage: zonalyze-cli compare --wavefront FILE FILE.lum... [OPTIONS]\n"
            "       zonalyze-cli compare --wavefront FILE --table FILE [OPTIONS]\n"
            "\n"
            "Reads an interferometer's wavefront, the interferogram-analysis program's .wft\n"
            "or a numpy .npz (keys wf, ref_wvl, dia, roc, obsc, null, conic), nulls it against\n"
            "the target conic when it is not yet, removes its piston, tilt and defocus and\n"
            "averages it about the axis; then reduces the readings as 'reduce' does and\n"
            "compares the two profiles over the annulus both cover.\n"
            "\n"
            "Prints wavefront <file> format wft|npz lambda <nm> diameter <mm> nulled yes|no,\n"
            "then in waves at the reduction's wavelength: rms-difference (area-weighted, the\n"
            "difference's own piston and defocus removed), pv-difference, ours-rms, theirs-rms\n"
            "and asymmetric-rms (what the wavefront holds beside its profile: astigmatism,\n"
            "coma, noise); with --profile a line 'point radius <mm> ours <waves> theirs\n"
            "<waves>' across the annulus.\n"
            "\n"
            "  --wavefront FILE     the interferometer's wavefront, .wft or .npz\n"
            "  --bins N             rings of the wavefront's profile (4..4096, default 64)\n"
            "  --profile            print both profiles point by point\n"
            "\n") +
        kInputUsage + kReductionUsage +
        "\n"
        "Exit status: 0 done; 2 bad arguments, a wavefront that cannot be read or input that\n"
        "cannot be reduced; 3 zones without a null were left out (such a test is compared\n"
        "only with --accept-partial).\n";
    return usage;
}

// Gives back the status 2, so that a caller can report and leave in one statement.
int Fail(const std::string& text) {
    std::fprintf(stderr, "zonalyze-cli compare: %s\n", text.c_str());
    return 2;
}

// .npz archives begin as every ZIP does.
bool IsZip(const std::string& path) {
    std::vector<uint8_t> head;
    std::string error;
    // A failed read counts as "not a ZIP" and its message is dropped. RunCompare then hands the
    // same path to the .wft reader, and it is that reader's error the user sees.
    return ReadRegularFile(path, 4, &head, &error) && head.size() == 4 && head[0] == 'P' && head[1] == 'K';
}

}  // namespace

// Options are checked first, then the wavefront is read, the readings are reduced, the wavefront
// is brought to a radial profile and the two are compared. Results are printed only once all of
// these have succeeded, so a failed step leaves a message on stderr and no half-finished result
// from this function on stdout.
int RunCompare(int argc, char** argv) {
    SInputOptions in;
    std::string wavefront;
    int bins = 64;
    bool profile = false;
    CCommandLine line("compare", Usage().c_str(), {.suffix = " (see --help)"});
    DeclareInputOptions(line, in);
    line.Value("--wavefront", "option --wavefront needs a value",
               [&wavefront](const std::string& v) -> std::optional<std::string> {
                   if (v.empty()) return std::string("option --wavefront needs a file name");
                   wavefront = v;
                   return std::nullopt;
               });
    line.Value("--bins", "option --bins needs a value", [&bins](const std::string& v) -> std::optional<std::string> {
        // The bounds are applied before the value is narrowed to int, so the cast cannot lose
        // anything; 3 and 4097 are both refused, and bins keeps its earlier value.
        const auto n = CliWholeNumber(v, 4, 4096);
        if (!n) return "invalid value '" + v + "' for --bins (4..4096)";
        bins = static_cast<int>(*n);
        return std::nullopt;
    });
    line.Flag("--profile", [&profile] { profile = true; });
    if (auto status = line.Parse(argc, argv)) return *status;
    if (wavefront.empty()) return line.Refuse("no wavefront: give --wavefront FILE");
    // Runs after parsing because it judges the input options together, and before any file is
    // opened.
    if (auto error = CheckInputOptions(in)) return line.Refuse(*error);

    std::string error;
    SWavefrontMap map;
    std::optional<double> conic;  // the one a numpy wavefront says it is nulled against
    // The format is chosen by the file's first bytes, not its extension: a numpy archive named
    // test.wft is still read as .npz.
    const bool npz = IsZip(wavefront);
    if (npz) {
        SNpzWavefront w;
        if (!ReadNpzWavefront(wavefront, &w, &error)) return Fail(error);
        map = std::move(w.map);
        conic = w.conic;
    } else if (!ReadWftFile(wavefront, &map, &error)) {
        return Fail(error);
    }
    SReducedInput r;
    // The reduction has to come before the wavefront's profile, which is taken against the target
    // conic found in r.input.
    if (!LoadAndReduce(in, &r, &error)) return Fail(error);
    // Left-out zones stop the command here with status 3, before anything is printed.
    if (auto partial = PartialTestProblem(r.result.summary)) {
        std::fprintf(stderr, "zonalyze-cli compare: %s (--accept-partial)\n", partial->c_str());
        return 3;
    }
    SRadialProfile radial;
    // conic stays unset for a .wft, as only the .npz branch fills it. The file's name is put
    // before the error because by now two sets of input are in play.
    if (!RadialProfileOfMap(map, r.input.dTargetConic, bins, &radial, &error, conic))
        return Fail("'" + wavefront + "': " + error);
    SWavefrontComparison c;
    if (!CompareWithReduction(r.result, r.input.dDiameter, r.input.dWavelengthNm, radial, &c, &error))
        return Fail(error);
    // Wavelength and diameter are the wavefront file's own, while the differences below are in
    // waves at the reduction's wavelength.
    std::printf("wavefront %s format %s lambda %s diameter %s nulled %s\n", wavefront.c_str(),
                npz ? "npz" : "wft", FormatFixed(map.dLambdaNm, 1).c_str(), FormatFixed(map.dDiameter, 2).c_str(),
                map.bNulled ? "yes" : "no");
    // The inner and outer radius of the ring over which both profiles were compared; the figures
    // that follow hold for this ring only.
    std::printf("annulus %s %s\n", FormatFixed(c.dInner, 2).c_str(), FormatFixed(c.dOuter, 2).c_str());
    std::printf("rms-difference %s\n", FormatFixed(c.dRmsDifferenceWaves, 4).c_str());
    std::printf("pv-difference %s\n", FormatFixed(c.dPvDifferenceWaves, 4).c_str());
    std::printf("ours-rms %s\n", FormatFixed(c.dOursRmsWaves, 4).c_str());
    std::printf("theirs-rms %s\n", FormatFixed(c.dTheirsRmsWaves, 4).c_str());
    std::printf("asymmetric-rms %s\n", FormatFixed(c.dAsymmetricRmsWaves, 4).c_str());
    if (profile)
        for (const SComparePoint& p : c.points)
            std::printf("point radius %s ours %s theirs %s\n", FormatFixed(p.dRadius, 3).c_str(),
                        FormatFixed(p.dOursWaves, 5).c_str(), FormatFixed(p.dTheirsWaves, 5).c_str());
    // Output to a file or pipe is buffered, so a full disk may show up only at the flush. Without
    // this check a truncated result could still end with status 0.
    if (std::fflush(stdout) != 0) {
        std::perror("zonalyze-cli compare: writing the output failed");
        return 1;
    }
    // The status is drawn from the reduction's summary instead of being a fixed 0, so that
    // left-out zones can still show in it.
    return LeftOutStatus("compare", r.result.summary);
}
