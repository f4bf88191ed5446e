// zonalyze-cli reduce: the verdict on the mirror from one or more tests' zone readings, or
// from a text table of readings taken on any tester.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CommandLine.h"
#include "ReduceInputs.h"
#include "ReduceText.h"
#include "doc/LumetryDoc.h"
#include "reduce/HalfReadings.h"
#include "reduce/ReductionJson.h"

namespace {

// Joins this command's text with the parts about inputs and reduction that come from elsewhere.
// The string is static, so it is built once and the c_str() pointer given to the command line
// stays valid. Starting with a std::string makes each + a concatenation.
const std::string& Usage() {
    static const std::string usage =
        std::string(
            "Usage: zonalyze-cli reduce FILE.lum... [OPTIONS]\n"
            "       zonalyze-cli reduce --table FILE [OPTIONS]\n"
            "       zonalyze-cli reduce --foucault2 FILE [--measure N] [OPTIONS]\n"
            "       zonalyze-cli reduce --analyser FILE@MM... --diameter MM --roc MM [OPTIONS]\n"
            "\n"
            "Reduces zone readings to the surface error of the mirror against the best-fit\n"
            "target conic. A test data file gives its precise readings at their stated radii when\n"
            "it holds them, else its classic readings at the radius the scan really sampled;\n"
            "several files of the same mirror are averaged, each with its own reference removed.\n"
            "A table gives one zone per line (see below). A Foucault2 file gives its mirror and\n"
            "its Couder-mask measures, each zone at the mean of its edges; an analyser's zone\n"
            "file gives the nulls it found in one picture, each a zone at that picture's reading.\n"
            "\n"
            "Prints per zone: zone <i> radius <mm> reading <mm> target <mm> lateral <mm>\n"
            "couder <ratio> surface <nm> (and sigma <mm> when known; 'none' and no-null for a\n"
            "zone that did not null); then roc <mm> (with 'nominal' when the readings are not\n"
            "distances from the mirror and cannot measure it), conic <K> sigma <s>, pv <waves>,\n"
            "rms <waves>, strehl <S>, strehl-marechal <S>, millies-lacroix pass|fail, and with\n"
            "standard errors the sigma figures of a seeded Monte Carlo.\n"
            "\n") +
        kInputUsage + kReductionUsage +
        "  --json               one JSON object with the same content and the profile\n"
        "\n"
        "Table lines: 'diameter MM', 'roc MM', 'obstruction MM', 'conic K', 'wavelength NM',\n"
        "'readings KIND', 'source MM', 'zone-radius RULE', 'columns radius reading [sigma]'\n"
        "or 'columns inner outer reading [sigma]', then one zone per line; '#' comments;\n"
        "a reading of 'none' marks a zone without a null.\n"
        "\n"
        "Exit status: 0 done; 2 bad arguments or input that cannot be reduced; 3 reduced, but\n"
        "zones without a null were left out.\n";
    return usage;
}

// Returns 2, the same status as bad arguments, because the usage text puts input that cannot be
// reduced in that class. Status 1 is used only when the output cannot be written.
int Fail(const std::string& text) {
    std::fprintf(stderr, "zonalyze-cli reduce: %s\n", text.c_str());
    return 2;
}

}  // namespace

// Parses the options, reduces whatever input they name, adds the comparison of halves for a single
// test, and prints one text in the chosen form. The exit status comes last, from the zones that
// were left out.
int RunReduce(int argc, char** argv) {
    SInputOptions opt;
    bool json = false;
    CCommandLine line("reduce", Usage().c_str(), {.suffix = " (see --help)"});
    DeclareInputOptions(line, opt);
    line.Flag("--json", [&json] { json = true; });
    if (auto status = line.Parse(argc, argv)) return *status;
    // Checks the options as a set, which is possible only once the whole line has been read.
    if (auto error = CheckInputOptions(opt)) return line.Refuse(*error);

    SReducedInput r;
    std::string error;
    if (!LoadAndReduce(opt, &r, &error)) return Fail(error);
    // A spread between runs needs at least two of them; a null pointer tells the printers there is
    // none. It points into r, which has to live until the text is made.
    const SRunAverage* spread = r.runs.size() > 1 ? &r.average : nullptr;
    // One test: where its two halves differ most goes into the verdict.
    SVerdictExtras extras;
    // Both counts matter: a table has a run but no test file to open, and several files have no
    // single pair of halves to report.
    if (opt.files.size() == 1 && r.runs.size() == 1) {
        CDocHost host;  // loading asks nothing of its host
        CLumetryDoc doc(host);
        std::string ignored;
        SReductionInput like = r.runs[0];
        // Works on a copy of the run's input, so the halves follow the same settings as the main
        // result. The draws are switched off because only the largest difference and its place are
        // used.
        like.nMonteCarlo = 0;
        // The main reduction has already succeeded, so a failure here only leaves the extra figure
        // out, and its message is dropped.
        if (doc.LoadFile(opt.files[0], &ignored)) {
            if (const SHalvesResult h = ReduceHalves(doc, like); h.bOk) {
                extras.bHalves = true;
                extras.dHalvesNm = h.dLargestNm;
                extras.dHalvesAtMm = h.dLargestAt;
            }
        }
    }
    const std::string text = json ? ReductionJson(r.input, r.result, spread, extras)
                                  : ReductionText(r.input, r.result, spread, extras);
    std::fputs(text.c_str(), stdout);
    // Flushing brings out a write error that buffering would otherwise hide until exit, when the
    // status could no longer report it.
    if (std::fflush(stdout) != 0) {
        std::perror("zonalyze-cli reduce: writing the output failed");
        return 1;
    }
    return LeftOutStatus("reduce", r.result.summary);
}
