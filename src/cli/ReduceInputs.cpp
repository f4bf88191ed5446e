/*
 * Turns the command line's input options into one finished reduction. DeclareInputOptions ties
 * each option to a field of SInputOptions, CheckInputOptions then tests whether the fields go
 * together, and LoadAndReduce reads the chosen input. Whatever the source, the data becomes one or
 * more SReductionInput runs, gets the command line's settings laid over it by ApplySettings, and
 * is averaged if there are several runs before it is reduced. The check has to pass before
 * loading, because LoadAndReduce relies on there being an input and dereferences optional settings
 * without testing them again. LeftOutStatus finally turns the summary into an exit status.
 */
#include "ReduceInputs.h"

#include <cstdio>
#include <type_traits>

#include "doc/LumetryDoc.h"
#include "formats/AnalyserZones.h"
#include "formats/Foucault2File.h"
#include "reduce/DocReadings.h"
#include "reduce/ZonalReduction.h"

// These lines are kept by hand beside DeclareInputOptions, so a new option, range or default has
// to be entered in both places.
const char* const kInputUsage =
    "Mirror and readings (a table's own lines give them too; these take precedence):\n"
    "  --table FILE         readings from a text table instead of test data files\n"
    "  --foucault2 FILE     readings from a Foucault2 mirror file (its mirror, tester and\n"
    "                       zones), one of its measures\n"
    "  --measure N          which measure of the Foucault2 file (1 the first; default the\n"
    "                       last)\n"
    "  --analyser FILE@MM   a camera analyser's zone file of one picture and the knife\n"
    "                       reading it was taken at; repeat for every picture (needs\n"
    "                       --diameter and --roc)\n"
    "  --readings KIND      normal (normal intercepts, as this program records them),\n"
    "                       fixed-source (a fixed-source tester's knife readings) or\n"
    "                       fixed-source-midpoint (halfway between source and knife)\n"
    "  --source MM          where a fixed source stood, on the readings' scale (default:\n"
    "                       at the centre of curvature)\n"
    "  --diameter MM        mirror diameter\n"
    "  --obstruction MM     diameter of the central obstruction (default 0)\n"
    "  --zone-radius RULE   for zone edges: mean, couder (RMS radius) or carlin\n";

// The defaults quoted for samples, draws and seed repeat the initialisers of SInputOptions (201,
// 500 and 1) and must change with them.
const char* const kReductionUsage =
    "Reduction (test data files and tables):\n"
    "  --roc MM             radius of curvature; needed unless the readings are distances\n"
    "                       from the mirror\n"
    "  --conic K            target conic constant (default -1, a paraboloid)\n"
    "  --wavelength NM      wavelength of the figures in waves (default 550)\n"
    "  --interpolation M    linear-in-h2 (default) or zone-slope\n"
    "  --ends E             beyond the first and last zone the longitudinal aberration\n"
    "                       is continued along the end segments (default) or held\n"
    "  --accept-partial     zones without a null: accept the reduction over the others\n"
    "                       as the verdict (otherwise its figures are incomplete)\n"
    "  --samples N          points of the JSON profile (default 201)\n"
    "  --monte-carlo N      draws for the sigma figures (default 500; 0: none)\n"
    "  --seed N             seed of the draws (default 1)\n";

// The handlers write straight into `o`, so it must live as long as `line` may call them. Each one
// captures its field by reference but the name and the `invalid` helper by value, since the helper
// lambdas here are gone once this function returns. A handler returns nothing on success and the
// user's message on failure.
void DeclareInputOptions(CCommandLine& line, SInputOptions& o) {
    auto invalid = [](const std::string& name, const std::string& value, const char* why = "") {
        return "invalid value '" + value + "' for " + name + why;
    };
    // A number kept in `out`.
    auto number = [&](const char* name, std::optional<double>& out) {
        line.Value(name, std::string("option ") + name + " needs a value",
                   [&out, name, invalid](const std::string& v) -> std::optional<std::string> {
                       // An option given twice overwrites its earlier value. The field is
                       // optional, so one that was not given stays empty and later leaves the
                       // input's own value alone.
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
                       // The cast goes to the field's own type, int or uint64_t. The range passed
                       // by each caller fits that type, so the value is unchanged.
                       out = static_cast<std::remove_reference_t<decltype(out)>>(*n);
                       return std::nullopt;
                   });
    };
    // One of a set of names, read by `parse`.
    auto choice = [&](const char* name, const char* names, auto& out, auto parse) {
        line.Value(name, std::string("option ") + name + " needs a value",
                   [&out, name, names, parse, invalid](const std::string& v)
                       -> std::optional<std::string> {
                       // The result is stored before it is tested, which works because the field
                       // is itself optional: an unknown name leaves it empty and is reported with
                       // the list of valid names.
                       out = parse(v);
                       if (!out) return invalid(name, v, names);
                       return std::nullopt;
                   });
    };
    // One file name, given once.
    auto file = [&](const char* name, const char* once, std::string& out) {
        line.Value(name, std::string("option ") + name + " needs a value",
                   [&out, name, once, invalid](const std::string& v) -> std::optional<std::string> {
                       // An empty string stands for "not given yet". That is why an empty name is
                       // refused, and why a second --table is an error rather than a silent
                       // replacement.
                       if (v.empty() || !out.empty()) return invalid(name, v, once);
                       out = v;
                       return std::nullopt;
                   });
    };

    file("--table", " (one table file)", o.strTable);
    file("--foucault2", " (one Foucault2 file)", o.strFoucault2);
    line.Value("--measure", "option --measure needs a value",
               [&o, invalid](const std::string& v) -> std::optional<std::string> {
                   // Only the lower limit matters for indexing here. How many measures the file
                   // holds is known after reading it, so LoadAndReduce tests the upper one.
                   const auto n = CliWholeNumber(v, 1, 100000);
                   if (!n) return invalid("--measure", v, " (1, 2, ...)");
                   o.measure = static_cast<int>(*n);
                   return std::nullopt;
               });
    line.Value("--analyser", "option --analyser needs a value",
               [&o, invalid](const std::string& v) -> std::optional<std::string> {
                   const size_t at = v.rfind('@');
                   const auto reading = at == std::string::npos ? std::nullopt : CliNumber(v.substr(at + 1));
                   if (!reading || at == 0)
                       return invalid("--analyser", v, " (FILE@MM: the zone file and its knife reading)");
                   // Repeats add up instead of replacing each other; the first path later names
                   // the whole input.
                   o.analyser.emplace_back(v.substr(0, at), *reading);
                   return std::nullopt;
               });
    choice("--readings", " (normal, fixed-source or fixed-source-midpoint)", o.settings.kind,
           ParseReadingKind);
    choice("--zone-radius", " (mean, couder or carlin)", o.settings.zoneRadius, ParseZoneRadius);
    choice("--interpolation", " (linear-in-h2 or zone-slope)", o.interpolation,
           ParseInterpolation);
    line.Value("--ends", "option --ends needs a value",
               [&o, invalid](const std::string& v) -> std::optional<std::string> {
                   if (v != "continued" && v != "held") return invalid("--ends", v, " (continued or held)");
                   o.bHoldEnds = v == "held";
                   return std::nullopt;
               });
    line.Flag("--accept-partial", [&o] { o.bAcceptPartial = true; });
    number("--source", o.settings.source);
    number("--diameter", o.settings.diameter);
    number("--obstruction", o.settings.obstruction);
    number("--roc", o.settings.roc);
    number("--conic", o.settings.conic);
    number("--wavelength", o.settings.wavelength);
    count("--samples", 2, 100000, " (2..100000)", o.nSamples);
    count("--monte-carlo", 0, 1000000, " (0..1000000)", o.nMonteCarlo);
    // The upper bound is the signed limit because `count` carries its bounds as long long,
    // although the field is unsigned.
    count("--seed", 0, INT64_MAX, " (a whole number >= 0)", o.nSeed);
    line.Operands([&o](const std::string& f) -> std::optional<std::string> {
        o.files.push_back(f);
        return std::nullopt;
    });
}

// Returns the first conflict found, so the order of the tests decides which message the user sees.
// The number of inputs comes first because the later tests assume a single kind.
std::optional<std::string> CheckInputOptions(const SInputOptions& o) {
    // Counts kinds, not files: three test data files make 1, while one test data file with --table
    // makes 2 and is refused.
    const int sources = (o.files.empty() ? 0 : 1) + (o.strTable.empty() ? 0 : 1) +
                        (o.strFoucault2.empty() ? 0 : 1) + (o.analyser.empty() ? 0 : 1);
    if (sources == 0) return "no input: give test data files, --table, --foucault2 or --analyser";
    if (sources > 1)
        return "give one kind of input (test data files, --table, --foucault2 or --analyser), not both";
    if (o.measure && o.strFoucault2.empty()) return "--measure applies to --foucault2 input";
    const STableSettings& s = o.settings;
    if (!o.files.empty() || !o.strFoucault2.empty()) {
        // Picks the first table-only option that was given, for the message. --roc, --conic and
        // --wavelength are left out of the list because ApplySettings lays them over a file's own
        // values.
        const char* tableOnly = s.kind          ? "--readings"
                                : s.source      ? "--source"
                                : s.diameter    ? "--diameter"
                                : s.obstruction ? "--obstruction"
                                : s.zoneRadius  ? "--zone-radius"
                                                : nullptr;
        if (tableOnly)
            return std::string(tableOnly) + " applies to --table input: " +
                   (o.files.empty() ? "a Foucault2 file" : "a test data file") +
                   " holds its mirror and its kind of readings";
    }
    // LoadAndReduce dereferences the diameter without a test of its own, so this condition must
    // stay ahead of it.
    if (!o.analyser.empty() && (!s.diameter || !s.roc))
        return "--analyser needs the mirror's --diameter and --roc";
    if (!o.analyser.empty() && s.zoneRadius) return "--zone-radius applies to zone edges; the analyser gives radii";
    return std::nullopt;
}

namespace {

// The settings of the command line over an input taken from a file.
void ApplySettings(const SInputOptions& o, SReductionInput* in) {
    // Optional settings replace the loaded value only when they were given.
    if (o.settings.roc) in->roc = o.settings.roc;
    if (o.settings.conic) in->dTargetConic = *o.settings.conic;
    if (o.settings.wavelength) in->dWavelengthNm = *o.settings.wavelength;
    if (o.interpolation) in->eInterpolation = *o.interpolation;
    // These fields have no "not given" state, so they overwrite the input even when they hold just
    // their defaults.
    in->bHoldEnds = o.bHoldEnds;
    in->bAcceptPartial = o.bAcceptPartial;
    in->nProfileSamples = o.nSamples;
    in->nMonteCarlo = o.nMonteCarlo;
    in->nSeed = o.nSeed;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

// Builds everything in a local result and moves it to `out` at the very end, so a failure leaves
// `out` untouched and sets only `error`. CheckInputOptions must have accepted the options first.
bool LoadAndReduce(const SInputOptions& o, SReducedInput* out, std::string* error) {
    SReducedInput r;
    std::string why;
    auto fail = [error](const std::string& message) {
        *error = message;
        return false;
    };
    if (!o.strTable.empty()) {
        SReadingTable table;
        SReductionInput in;
        // The reader's message is passed on as it stands, while the conversion's message below
        // gets the file name put in front.
        if (!ReadReadingTable(o.strTable, &table, &why)) return fail(why);
        if (!TableInput(table, o.settings, &in, &why)) return fail(Quote(o.strTable) + ": " + why);
        ApplySettings(o, &in);
        r.runs.push_back(std::move(in));
        r.strSource = o.strTable;
    }
    if (!o.strFoucault2.empty()) {
        SFoucault2File f;
        if (!ReadFoucault2File(o.strFoucault2, &f, &why)) return fail(why);
        const std::vector<SReductionInput> tests = Foucault2Tests(f);
        if (tests.empty()) return fail(Quote(o.strFoucault2) + ": it holds no measure");
        // Without --measure the last one is taken: of 3 measures, n is 3, the index below is 2 and
        // the note reads "measure 3 of 3". The list is not empty here and the option starts at 1,
        // so n - 1 cannot go below zero.
        const int n = o.measure.value_or(static_cast<int>(tests.size()));
        if (n > static_cast<int>(tests.size()))
            return fail(Quote(o.strFoucault2) + " holds " + std::to_string(tests.size()) +
                        " measures, not " + std::to_string(n));
        SReductionInput in = tests[static_cast<size_t>(n - 1)];
        ApplySettings(o, &in);
        r.runs.push_back(std::move(in));
        r.strSource = o.strFoucault2;
        r.strNote = "measure " + std::to_string(n) + " of " + std::to_string(tests.size());
    }
    if (!o.analyser.empty()) {
        std::vector<SAnalyserPicture> pictures;
        // All pictures together make one run, unlike test data files, which make one run each.
        for (const auto& [path, reading] : o.analyser) {
            SAnalyserPicture p;
            if (!ReadAnalyserZones(path, &p.nulls, &why)) return fail(why);
            p.dReading = reading;
            pictures.push_back(std::move(p));
        }
        // Carries the mirror's numbers into AnalyserInput, which a zone file is not asked for; a
        // missing obstruction counts as 0 and a missing kind as normal intercepts.
        SReductionInput mirror;
        mirror.dDiameter = *o.settings.diameter;
        mirror.dObstruction = o.settings.obstruction.value_or(0.0);
        mirror.roc = o.settings.roc;
        mirror.source = o.settings.source;
        mirror.eKind = o.settings.kind.value_or(EReadingKind::kNormalIntercept);
        SReductionInput in;
        if (!AnalyserInput(pictures, mirror, &in, &why)) return fail("the analyser's pictures: " + why);
        ApplySettings(o, &in);
        r.runs.push_back(std::move(in));
        r.strSource = o.analyser[0].first;
        r.strNote = "pictures " + std::to_string(o.analyser.size());
    }
    for (const std::string& file : o.files) {
        // Each file gets a fresh document, so nothing carries over from one run to the next. The
        // host is declared first and therefore outlives the document built on it.
        CDocHost host;  // loading asks nothing of its host
        CLumetryDoc doc(host);
        SReductionInput in;
        if (!doc.LoadFile(file, &why)) {
            // The file errors name the file already; the format error does not.
            if (why.find(file) == std::string::npos) why = Quote(file) + ": " + why;
            return fail(why);
        }
        if (!ReadingsFromDocument(doc, &in, &why)) return fail(Quote(file) + ": " + why);
        ApplySettings(o, &in);
        r.runs.push_back(std::move(in));
        // With several files the first one names the input.
        if (r.strSource.empty()) r.strSource = file;
    }
    // The average needs at least two runs; a single run is copied as it is. Either way r.input
    // ends up as what was reduced, for the outputs to describe.
    if (r.runs.size() > 1) {
        r.average = AverageRuns(r.runs);
        if (!r.average.bOk) return fail(r.average.strError);
        r.input = r.average.input;
    } else {
        r.input = r.runs[0];
    }
    r.result = r.runs.size() > 1 ? ReduceAveragedRuns(r.average) : ReduceZones(r.input);
    if (!r.result.bOk) {
        // A failure after averaging belongs to no single file, so the message names the runs as a
        // group.
        const std::string source = r.runs.size() > 1 ? std::string("the averaged runs") : Quote(r.strSource);
        return fail(source + ": " + r.result.strError);
    }
    *out = std::move(r);
    return true;
}

// The notice goes to standard error, which keeps the command's regular output unchanged. Status 3
// stays distinct from the 2 used for failures, so a script can tell a partial result from none.
int LeftOutStatus(const char* command, const SReductionSummary& summary) {
    if (summary.nZonesWithoutNull == 0) return 0;
    std::fprintf(stderr, "zonalyze-cli %s: %d zone(s) had no null and were left out of the fits\n", command,
                 summary.nZonesWithoutNull);
    return 3;
}
