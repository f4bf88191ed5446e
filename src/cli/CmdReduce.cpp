// zonalyze-cli reduce: the verdict on the mirror from one or more tests' zone readings, or
// from a text table of readings taken on any tester.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "CliCommands.h"
#include "CommandLine.h"
#include "ReduceText.h"
#include "doc/LumetryDoc.h"
#include "reduce/DocReadings.h"
#include "reduce/ReadingTable.h"
#include "reduce/ReductionJson.h"
#include "reduce/RunAverage.h"
#include "reduce/ZonalReduction.h"

namespace {

constexpr const char* kUsage =
        "Usage: zonalyze-cli reduce FILE.lum... [OPTIONS]\n"
        "       zonalyze-cli reduce --table FILE [OPTIONS]\n"
        "\n"
        "Reduces zone readings to the surface error of the mirror against the best-fit\n"
        "target conic. A test data file gives its precise readings at their stated radii when\n"
        "it holds them, else its classic readings at the radius the scan really sampled;\n"
        "several files of the same mirror are averaged, each with its own reference removed.\n"
        "A table gives one zone per line (see below).\n"
        "\n"
        "Prints per zone: zone <i> radius <mm> reading <mm> target <mm> lateral <mm>\n"
        "couder <ratio> surface <nm> (and sigma <mm> when known; 'none' and no-null for a\n"
        "zone that did not null); then roc <mm> (with 'nominal' when the readings are not\n"
        "distances from the mirror and cannot measure it), conic <K> sigma <s>, pv <waves>,\n"
        "rms <waves>, strehl <S>, strehl-marechal <S>, millies-lacroix pass|fail, and with\n"
        "standard errors the sigma figures of a seeded Monte Carlo.\n"
        "\n"
        "Mirror and readings (a table's own lines give them too; these take precedence):\n"
        "  --table FILE         readings from a text table instead of test data files\n"
        "  --readings KIND      normal (normal intercepts, as this program records them),\n"
        "                       fixed-source (a fixed-source tester's knife readings) or\n"
        "                       fixed-source-midpoint (halfway between source and knife)\n"
        "  --source MM          where a fixed source stood, on the readings' scale (default:\n"
        "                       at the centre of curvature)\n"
        "  --diameter MM        mirror diameter\n"
        "  --obstruction MM     diameter of the central obstruction (default 0)\n"
        "  --zone-radius RULE   for zone edges: mean, couder (RMS radius) or carlin\n"
        "Reduction (test data files and tables):\n"
        "  --roc MM             radius of curvature; needed unless the readings are distances\n"
        "                       from the mirror\n"
        "  --conic K            target conic constant (default -1, a paraboloid)\n"
        "  --wavelength NM      wavelength of the figures in waves (default 550)\n"
        "  --interpolation M    linear-in-h2 (default) or zone-slope\n"
        "  --samples N          points of the JSON profile (default 201)\n"
        "  --monte-carlo N      draws for the sigma figures (default 500; 0: none)\n"
        "  --seed N             seed of the draws (default 1)\n"
        "  --json               one JSON object with the same content and the profile\n"
        "\n"
        "Table lines: 'diameter MM', 'roc MM', 'obstruction MM', 'conic K', 'wavelength NM',\n"
        "'readings KIND', 'source MM', 'zone-radius RULE', 'columns radius reading [sigma]'\n"
        "or 'columns inner outer reading [sigma]', then one zone per line; '#' comments;\n"
        "a reading of 'none' marks a zone without a null.\n"
        "\n"
        "Exit status: 0 done; 2 bad arguments or input that cannot be reduced; 3 reduced, but\n"
        "zones without a null were left out.\n";

struct SOptions {
    std::vector<std::string> files;
    std::string strTable;
    STableSettings settings;
    std::optional<EInterpolation> interpolation;
    int nSamples = 201;
    int nMonteCarlo = 500;
    uint64_t nSeed = 1;
    bool bJson = false;
};

// Every option of the command, in one place.
void DeclareOptions(CCommandLine& line, SOptions& o) {
    auto invalid = [](const std::string& name, const std::string& value, const char* why = "") {
        return "invalid value '" + value + "' for " + name + why;
    };
    // A number kept in `out`.
    auto number = [&](const char* name, std::optional<double>& out) {
        line.Value(name, std::string("option ") + name + " needs a value",
                   [&out, name, invalid](const std::string& v) -> std::optional<std::string> {
                       out = CliNumber(v);
                       if (!out) return invalid(name, v);
                       return std::nullopt;
                   });
    };
    // A whole number in [lo, hi] kept in `out`.
    auto count = [&](const char* name, long long lo, long long hi, const char* range, auto& out) {
        line.Value(name, std::string("option ") + name + " needs a value",
                   [&out, name, lo, hi, range, invalid](const std::string& v)
                       -> std::optional<std::string> {
                       const auto n = CliWholeNumber(v, lo, hi);
                       if (!n) return invalid(name, v, range);
                       out = static_cast<std::remove_reference_t<decltype(out)>>(*n);
                       return std::nullopt;
                   });
    };
    // One of a set of names, read by `parse`.
    auto choice = [&](const char* name, const char* names, auto& out, auto parse) {
        line.Value(name, std::string("option ") + name + " needs a value",
                   [&out, name, names, parse, invalid](const std::string& v)
                       -> std::optional<std::string> {
                       out = parse(v);
                       if (!out) return invalid(name, v, names);
                       return std::nullopt;
                   });
    };

    line.Flag("--json", [&o] { o.bJson = true; });
    line.Value("--table", "option --table needs a value",
               [&o, invalid](const std::string& v) -> std::optional<std::string> {
                   if (v.empty() || !o.strTable.empty())
                       return invalid("--table", v, " (one table file)");
                   o.strTable = v;
                   return std::nullopt;
               });
    choice("--readings", " (normal, fixed-source or fixed-source-midpoint)", o.settings.kind,
           ParseReadingKind);
    choice("--zone-radius", " (mean, couder or carlin)", o.settings.zoneRadius, ParseZoneRadius);
    choice("--interpolation", " (linear-in-h2 or zone-slope)", o.interpolation,
           ParseInterpolation);
    number("--source", o.settings.source);
    number("--diameter", o.settings.diameter);
    number("--obstruction", o.settings.obstruction);
    number("--roc", o.settings.roc);
    number("--conic", o.settings.conic);
    number("--wavelength", o.settings.wavelength);
    count("--samples", 2, 100000, " (2..100000)", o.nSamples);
    count("--monte-carlo", 0, 1000000, " (0..1000000)", o.nMonteCarlo);
    count("--seed", 0, INT64_MAX, " (a whole number >= 0)", o.nSeed);
    line.Operands([&o](const std::string& file) -> std::optional<std::string> {
        o.files.push_back(file);
        return std::nullopt;
    });
}

// What the options say together; nothing when they agree, else the message for the user.
std::optional<std::string> CheckOptions(const SOptions& o) {
    if (o.files.empty() == o.strTable.empty())
        return o.files.empty() ? "no input: give test data files or --table FILE"
                               : "give test data files or --table, not both";
    if (!o.files.empty()) {
        const STableSettings& s = o.settings;
        const char* tableOnly = s.kind          ? "--readings"
                                : s.source      ? "--source"
                                : s.diameter    ? "--diameter"
                                : s.obstruction ? "--obstruction"
                                : s.zoneRadius  ? "--zone-radius"
                                                : nullptr;
        if (tableOnly)
            return std::string(tableOnly) +
                   " applies to --table input: a test data file holds its mirror and its kind "
                   "of readings";
    }
    return std::nullopt;
}

// The settings of the command line over an input taken from a file.
void ApplySettings(const SOptions& o, SReductionInput* in) {
    if (o.settings.roc) in->roc = o.settings.roc;
    if (o.settings.conic) in->dTargetConic = *o.settings.conic;
    if (o.settings.wavelength) in->dWavelengthNm = *o.settings.wavelength;
    if (o.interpolation) in->eInterpolation = *o.interpolation;
    in->nProfileSamples = o.nSamples;
    in->nMonteCarlo = o.nMonteCarlo;
    in->nSeed = o.nSeed;
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "zonalyze-cli reduce: %s\n", text.c_str());
    return 2;
}

}  // namespace

int RunReduce(int argc, char** argv) {
    SOptions opt;
    CCommandLine line("reduce", kUsage, {.suffix = " (see --help)"});
    DeclareOptions(line, opt);
    if (auto status = line.Parse(argc, argv)) return *status;
    if (auto error = CheckOptions(opt)) return line.Refuse(*error);

    std::vector<SReductionInput> runs;
    std::string error;
    if (!opt.strTable.empty()) {
        SReadingTable table;
        SReductionInput in;
        if (!ReadReadingTable(opt.strTable, &table, &error)) return Fail(error);
        if (!TableInput(table, opt.settings, &in, &error))
            return Fail("'" + opt.strTable + "': " + error);
        ApplySettings(opt, &in);
        runs.push_back(std::move(in));
    }
    for (const std::string& file : opt.files) {
        CDocHost host;  // loading asks nothing of its host
        CLumetryDoc doc(host);
        SReductionInput in;
        if (!doc.LoadFile(file, &error)) {
            // The file errors name the file already; the format error does not.
            if (error.find(file) == std::string::npos) error = "'" + file + "': " + error;
            return Fail(error);
        }
        if (!ReadingsFromDocument(doc, &in, &error)) return Fail("'" + file + "': " + error);
        ApplySettings(opt, &in);
        runs.push_back(std::move(in));
    }

    SRunAverage average;
    const SReductionInput* input = &runs[0];
    if (runs.size() > 1) {
        average = AverageRuns(runs);
        if (!average.bOk) return Fail(average.strError);
        input = &average.input;
    }
    const SReductionResult result = ReduceZones(*input);
    if (!result.bOk) {
        const std::string source = runs.size() > 1        ? std::string("the averaged runs")
                                   : opt.strTable.empty() ? "'" + opt.files[0] + "'"
                                                          : "'" + opt.strTable + "'";
        return Fail(source + ": " + result.strError);
    }

    const SRunAverage* spread = runs.size() > 1 ? &average : nullptr;
    const std::string text =
        opt.bJson ? ReductionJson(*input, result, spread) : ReductionText(*input, result, spread);
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0) {
        std::perror("zonalyze-cli reduce: writing the output failed");
        return 1;
    }
    if (result.summary.nZonesWithoutNull > 0) {
        std::fprintf(stderr,
                     "zonalyze-cli reduce: %d zone(s) had no null and were left out of the fits\n",
                     result.summary.nZonesWithoutNull);
        return 3;
    }
    return 0;
}
