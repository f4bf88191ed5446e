// zonalyze-cli mirror: the notebook of one mirror from the command line. Creates the mirror
// file, adds tests to it, lists, excludes and annotates them, and reduces them together: each
// test's figures over time, the astigmatism from tests at different orientations, averages
// of tests at one orientation and the difference two tests show.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CommandLine.h"
#include "doc/LumetryDoc.h"
#include "io/FileIdentity.h"
#include "io/RegularFile.h"
#include "mirror/MirrorAnalysis.h"
#include "mirror/MirrorFile.h"
#include "mirror/TestContent.h"

namespace {

// The defaults quoted in this text are not read from the code: 500 draws and seed 1 stand in
// SOptions, "now" comes from Now() by way of Add, and the accepted ranges are in DeclareOptions. A
// change there has to be repeated here by hand.
constexpr const char* kUsage =
    "Usage: zonalyze-cli mirror ACTION MIRROR-FILE [ARGUMENTS] [OPTIONS]\n"
    "\n"
    "The notebook of one mirror: every test of it over the weeks of figuring, in one\n"
    "file, compared and reduced together.\n"
    "\n"
    "Actions:\n"
    "  create FILE          make a new mirror file (an existing file is not replaced)\n"
    "    --name TEXT        the mirror's name\n"
    "    --diameter MM      its diameter (required)\n"
    "    --roc MM           its nominal radius of curvature (required)\n"
    "    --obstruction MM   diameter of the central obstruction (default 0)\n"
    "    --conic K          the target conic (default -1, a paraboloid)\n"
    "    --fixed-source     tested on a fixed-source tester (default: moving source)\n"
    "    --wavelength NM    of the verdicts (default 550)\n"
    "    --notes TEXT       anything about the mirror\n"
    "  add FILE TEST.lum    add a test at the end\n"
    "    --orientation DEG  the mirror's mark on the stand, degrees counterclockwise\n"
    "                       from the right end of the horizontal diameter (default 0)\n"
    "    --note TEXT        what was done before it (\"10 min W strokes\")\n"
    "    --date WHEN        when it was made, 2024-05-01T21:15 (default: now)\n"
    "    --reference        keep only the test file's name and hash in the mirror file\n"
    "                       (default: the test's content is embedded)\n"
    "  list FILE            a line per test: id, date, orientation, figures, note\n"
    "  note FILE ID TEXT    replace the note of test ID\n"
    "  exclude FILE ID      leave test ID out of the comparisons (it stays in the file)\n"
    "    --include          take it back in\n"
    "  reduce FILE          the tests reduced together\n"
    "    --average IDS      average these tests of one orientation (comma-separated ids)\n"
    "    --difference A,B   what changed from test A to test B\n"
    "    --json             one JSON object instead of lines\n"
    "    --monte-carlo N    draws for the sigma of each test (default 500; 0: none)\n"
    "    --seed N           seed of the draws (default 1)\n"
    "\n"
    "reduce prints a line per test (test, date, orientation, roc, conic, pv, rms,\n"
    "strehl), the astigmatism (from tests at two orientations its least size, from three\n"
    "or more its size and axis on the mirror, each with its sigma), then the average and\n"
    "the difference asked for.\n"
    "\n"
    "Exit status: 0 done; 1 the mirror file cannot be read or written, or a test's file\n"
    "is missing or changed; 2 bad arguments.\n";

// One record serves all the actions. The callbacks set up by DeclareOptions fill it while the line
// is parsed, and afterwards each action reads the fields it needs. The initial values here are
// what an action sees when an option was not given.
struct SOptions {
    std::string strAction;
    std::vector<std::string> operands;  // after the action: the mirror file first
    SMirrorInfo info;
    // These tell "not given" from any value the fields of info start with, so Create can insist on
    // both numbers without reserving a special value.
    bool bDiameterGiven = false, bRocGiven = false;
    double dOrientation = 0.0;
    // An empty strDate means no --date was given, and Add then puts in the current time.
    std::string strNote, strDate;
    bool bReference = false, bInclude = false, bJson = false;
    // Empty means the option was not given, and Reduce skips that part. The parser lets through at
    // least two ids for average and exactly two for difference, so indexes 0 and 1 of a non-empty
    // difference are valid.
    std::vector<int> average, difference;
    int nMonteCarlo = 500;
    uint64_t nSeed = 1;
};

// Splits a comma-separated list of test ids, keeping their order and any repeats. One bad piece
// rejects the whole list, so a caller never works with half of what was typed.
std::optional<std::vector<int>> Ids(const std::string& text) {
    std::vector<int> ids;
    // The test is <= so that a comma at the end still yields a last, empty piece for
    // CliWholeNumber to judge, instead of being dropped. For "1,3" the pieces start at 0 and 2; at
    // then becomes 4, past the size of 3, and the loop ends.
    for (size_t at = 0; at <= text.size();) {
        // Without a further comma find gives npos, the largest size_t, and min turns that into the
        // end of the text.
        const size_t comma = std::min(text.find(',', at), text.size());
        const auto n = CliWholeNumber(text.substr(at, comma - at), 1, 1 << 30);
        if (!n) return std::nullopt;
        // The upper limit of 1 << 30 keeps the number within int, so the cast loses nothing.
        ids.push_back(static_cast<int>(*n));
        at = comma + 1;
    }
    return ids;
}

// Ties each option to a callback that writes into o. The callbacks run later, inside Parse, when
// this function has returned: o has to outlive the parsing, and the local helpers must be captured
// by copy.
void DeclareOptions(CCommandLine& line, SOptions& o) {
    using Result = std::optional<std::string>;
    // Builds the message for a refused value. It captures nothing, so the callbacks can hold their
    // own copy cheaply.
    auto invalid = [](const char* name, const std::string& v, const char* why = "") {
        return "invalid value '" + v + "' for " + name + why;
    };
    // Adds an option that takes a number. The store function writes the value and then judges it:
    // nullptr accepts, any other text is the allowed range, which is appended to the message. For
    // --wavelength 100 the message ends in "(200..2000 nm)".
    auto number = [&](const char* name, auto store) {
        // Captured by copy because store and name are parameters of a call that is over by the
        // time the option is parsed.
        line.Value(name, std::string("option ") + name + " needs a value", [=](const std::string& v) -> Result {
            const auto d = CliNumber(v);
            if (!d) return invalid(name, v);
            if (auto why = store(*d)) return invalid(name, v, why);
            return std::nullopt;
        });
    };
    auto text = [&](const char* name, std::string& out) {
        // Capturing out by reference refers to the string inside o, not to the parameter, so it
        // remains valid after this helper returns.
        line.Value(name, std::string("option ") + name + " needs a value", [&out](const std::string& v) -> Result {
            out = v;
            return std::nullopt;
        });
    };
    text("--name", o.info.strName);
    // Written as a condition for acceptance, so a NaN, for which every ordering comparison is
    // false, is refused as well.
    number("--diameter", [&o](double d) -> const char* {
        o.info.dDiameter = d;
        o.bDiameterGiven = true;
        return d > 0 && d <= 10000 ? nullptr : " (more than 0, at most 10000 mm)";
    });
    number("--roc", [&o](double d) -> const char* {
        o.info.dRoc = d;
        o.bRocGiven = true;
        return d > 0 && d < 1e6 ? nullptr : " (more than 0 mm)";
    });
    // Only the sign is judged here. The diameter may come later on the line, so anything that
    // depends on several numbers together has to wait for CheckMirrorInfo in Create.
    number("--obstruction", [&o](double d) -> const char* {
        o.info.dObstruction = d;
        return d >= 0 ? nullptr : " (>= 0 mm)";
    });
    number("--conic", [&o](double d) -> const char* {
        o.info.dTargetConic = d;
        return nullptr;
    });
    number("--wavelength", [&o](double d) -> const char* {
        o.info.dWavelengthNm = d;
        return d >= 200 && d <= 2000 ? nullptr : " (200..2000 nm)";
    });
    line.Flag("--fixed-source", [&o] { o.info.bMovingSource = false; });
    text("--notes", o.info.strNotes);
    // Up to ten full turns either way are accepted, and the angle is stored as typed, not brought
    // into 0..360 here.
    number("--orientation", [&o](double d) -> const char* {
        o.dOrientation = d;
        return std::abs(d) <= 3600 ? nullptr : " (degrees, -3600..3600)";
    });
    text("--note", o.strNote);
    line.Value("--date", "option --date needs a value", [&o](const std::string& v) -> Result {
        // The tm serves only to check the form. strptime returns the first character it did not
        // use: for 2024-05-01T21:15 that is the end of the text, for 2024-05-01T21:15:30 it is
        // ":30", which the second call takes as seconds.
        std::tm tm{};
        const char* end = strptime(v.c_str(), "%Y-%m-%dT%H:%M", &tm);
        if (!end || (*end != '\0' && !strptime(end, ":%S", &tm)))
            return "invalid value '" + v + "' for --date (2024-05-01T21:15)";
        // The text is kept exactly as typed, with or without seconds.
        o.strDate = v;
        return std::nullopt;
    });
    line.Flag("--reference", [&o] { o.bReference = true; });
    line.Flag("--include", [&o] { o.bInclude = true; });
    line.Flag("--json", [&o] { o.bJson = true; });
    // Only the form and the count are checked while parsing. Whether the tests exist can be told
    // only once the mirror file is loaded, and Reduce does that.
    line.Value("--average", "option --average needs a value", [&o, invalid](const std::string& v) -> Result {
        auto ids = Ids(v);
        if (!ids || ids->size() < 2) return invalid("--average", v, " (two or more test ids, 1,2)");
        o.average = *ids;
        return std::nullopt;
    });
    line.Value("--difference", "option --difference needs a value", [&o, invalid](const std::string& v) -> Result {
        auto ids = Ids(v);
        if (!ids || ids->size() != 2) return invalid("--difference", v, " (two test ids, 1,3)");
        o.difference = *ids;
        return std::nullopt;
    });
    line.Value("--monte-carlo", "option --monte-carlo needs a value", [&o, invalid](const std::string& v) -> Result {
        const auto n = CliWholeNumber(v, 0, 100000);
        if (!n) return invalid("--monte-carlo", v, " (0..100000)");
        o.nMonteCarlo = static_cast<int>(*n);
        return std::nullopt;
    });
    line.Value("--seed", "option --seed needs a value", [&o, invalid](const std::string& v) -> Result {
        // The limit is the largest signed 64-bit number, so each accepted seed converts to
        // uint64_t unchanged.
        const auto n = CliWholeNumber(v, 0, INT64_MAX);
        if (!n) return invalid("--seed", v, " (a whole number >= 0)");
        o.nSeed = static_cast<uint64_t>(*n);
        return std::nullopt;
    });
    // The first word that is not an option becomes the action and the rest are its operands in
    // order. Options may therefore stand before, between or after them.
    line.Operands([&o](const std::string& v) -> Result {
        if (o.strAction.empty())
            o.strAction = v;
        else
            o.operands.push_back(v);
        return std::nullopt;
    });
}

// For failures of files and contents, with status 1. Mistakes in the arguments go through
// line.Refuse instead, which keeps the two exit statuses of the usage text apart.
int Fail(const std::string& text) {
    std::fprintf(stderr, "zonalyze-cli mirror: %s\n", text.c_str());
    return 1;
}

// Local time to the minute, in the form --date accepts, so dates put in by default and dates typed
// by hand look alike. No time zone is recorded.
std::string Now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M", &tm);
    return buf;
}

// A figure to print: fixed decimals without a sign on what rounds to zero, or "none" where
// nothing was measured, as reduce prints them.
std::string Num(double v, int decimals) {
    // Catches NaN and both infinities. Other code here passes NAN on purpose to have "none"
    // printed.
    if (!std::isfinite(v)) return "none";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    // With four decimals -0.00003 is formatted as "-0.0000"; nothing but sign, zeros and point is
    // left, so the sign goes. "-0.0012" contains other digits and keeps its sign.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

// A figure for the JSON: null where nothing was measured.
nlohmann::json JsonNum(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); }

// Writes the text as a JSON string literal. Quotes and line breaks inside a name or note come out
// escaped, so an output line stays one line and the end of the text can be found.
std::string Quoted(const std::string& s) { return nlohmann::json(s).dump(); }

// Checks the arguments from the cheapest to the most involved, all before the file system is
// touched. The new notebook starts with the mirror's data and no tests added.
int Create(const SOptions& o, const CCommandLine& line) {
    if (o.operands.size() != 1) return line.Refuse("create takes the mirror file's name and nothing else");
    if (!o.bDiameterGiven || !o.bRocGiven) return line.Refuse("create needs --diameter and --roc");
    // Judges the numbers as a whole, after parsing has judged them one at a time. The result is
    // the reason for a refusal, or nothing when the mirror is accepted.
    if (auto bad = CheckMirrorInfo(o.info)) return line.Refuse("the mirror: " + *bad);
    std::vector<uint8_t> existing;
    std::string error;
    if (ReadRegularFile(o.operands[0], 1, &existing, &error))
        return Fail("'" + o.operands[0] + "' exists already: a mirror file is created once");
    SMirrorNotebook nb;
    nb.mirror = o.info;
    if (!SaveMirrorFile(o.operands[0], nb, &error)) return Fail(error);
    return 0;
}

bool Load(const std::string& path, SMirrorNotebook* nb, std::string* error) {
    return LoadMirrorFile(path, nb, error);
}

// Takes one test into the notebook in memory and saves as the last step that can fail. An
// unreadable test file, or one that does not suit the mirror, therefore ends the command before
// the mirror file is written.
int Add(const SOptions& o, const CCommandLine& line) {
    if (o.operands.size() != 2) return line.Refuse("add takes the mirror file and one test file");
    // The notebook is written back where it was read: the test it takes in must be another file.
    if (auto clash = SameFileClash({{"the test file", o.operands[1]}}, {{"the mirror file", o.operands[0]}}))
        return line.Refuse(*clash + "; nothing was written");
    SMirrorNotebook nb;
    std::string error;
    if (!Load(o.operands[0], &nb, &error)) return Fail(error);
    const std::string& file = o.operands[1];
    std::vector<uint8_t> lum;
    if (!ReadRegularFile(file, kMaxLumFileSize, &lum, &error)) return Fail(error);
    // Must come before the next step, which may move the bytes out of lum; after that lum can no
    // longer be examined.
    if (auto bad = CheckTestOfMirror(nb.mirror, lum)) return Fail("'" + file + "': " + *bad);
    // By default the bytes themselves go into the test. With --reference the test is made from the
    // file's name and content, and lum is only passed along.
    SMirrorTest t = o.bReference ? ReferencedTest(file, lum) : EmbeddedTest(std::move(lum));
    if (o.bReference && !file.empty() && file[0] != '/') {
        // A relative name is kept relative to the mirror file's folder, where it is looked for.
        const std::string folder = MirrorFileFolder(o.operands[0]);
        // A folder of "." is the one the command runs in, so the name as typed already leads to
        // the test from there. With the mirror file elsewhere, a name such as t.lum would be
        // looked for in the wrong folder, so the absolute path is stored instead.
        if (folder != ".") {
            // With a null second argument realpath allocates the result, which has to be released
            // with free. If it fails, the test keeps the path ReferencedTest gave it.
            char* real = realpath(file.c_str(), nullptr);
            if (real) {
                t.strPath = real;
                std::free(real);
            }
        }
    }
    // The test was made from its file alone; what the user says about it is filled in here, before
    // it is moved into the notebook.
    t.dOrientationDeg = o.dOrientation;
    t.strNote = o.strNote;
    t.strDate = o.strDate.empty() ? Now() : o.strDate;
    const int id = AddMirrorTest(nb, std::move(t));
    if (!SaveMirrorFile(o.operands[0], nb, &error)) return Fail(error);
    // The id is printed only after the save succeeded, so a script that reads it can rely on the
    // test being in the file. The other actions take this id.
    std::printf("test %d\n", id);
    return 0;
}

// Shared by note and exclude, which differ in the operand count and in the one change made between
// loading and saving. The flag note selects which of the two it is.
int EditTest(const SOptions& o, const CCommandLine& line, bool note) {
    if (o.operands.size() != (note ? 3u : 2u))
        return line.Refuse(note ? "note takes the mirror file, a test id and the note"
                                : "exclude takes the mirror file and a test id");
    const auto id = CliWholeNumber(o.operands[1], 1, 1 << 30);
    if (!id) return line.Refuse("'" + o.operands[1] + "' is no test id");
    SMirrorNotebook nb;
    std::string error;
    if (!Load(o.operands[0], &nb, &error)) return Fail(error);
    const int n = static_cast<int>(*id);
    // Plain exclude passes true and --include passes false, so repeating either sets the same
    // state again instead of toggling it. Both setters report whether the test was found.
    const bool found = note ? SetMirrorTestNote(nb, n, o.operands[2]) : SetMirrorTestExcluded(nb, n, !o.bInclude);
    // Leaves before the save, so a wrong id does not rewrite the mirror file.
    if (!found) return Fail("the mirror file has no test " + o.operands[1]);
    if (!SaveMirrorFile(o.operands[0], nb, &error)) return Fail(error);
    return 0;
}

// Why a test gives no figures: its file gone or changed, or its readings unreduced.
const char* ContentWord(const STestReduction& r) {
    // Meant for a test whose bOk is false. Content that is present and unchanged but could not be
    // reduced falls through to the last word.
    return r.eContent == EContentState::kMissing   ? "missing"
           : r.eContent == EContentState::kChanged ? "changed"
                                                   : "unreduced";
}

// Zones without a null: the figures are of the others, and no verdict until accepted.
std::string PartialWords(const SReductionResult& r) {
    const SReductionSummary& m = r.summary;
    if (m.zonesWithoutNull.empty()) return "";
    // Starts with a space and is empty for a complete test, so callers append it without a
    // condition. Two zones without a null out of nine end in "without-null 2 of 9".
    return " verdict-state " + std::string(VerdictStateName(m)) + " without-null " +
           std::to_string(m.zonesWithoutNull.size()) + " of " + std::to_string(r.zones.size());
}

// Shared by list and reduce. The line is made of words followed by their values, and several
// appear only under a condition, so a reader has to look for the word and not count columns. The
// note stands last because it is free text.
std::string TestLine(const SMirrorTest& t, const STestReduction& r) {
    std::string s = "test " + std::to_string(t.nId) + " date " + t.strDate + " orientation " +
                    Num(t.dOrientationDeg, 1);
    if (r.bOk) {
        const SReductionSummary& m = r.result.summary;
        s += " roc " + Num(m.dRoc, 5);
        // Without a valid sigma the word is left out altogether, whereas TestJson keeps the key
        // and gives null.
        if (r.result.sigma.bValid) s += " roc-sigma " + Num(r.result.sigma.dRoc, 5);
        s += " conic " + Num(m.dConic, 4) + " pv " + Num(m.dPvWaves, 4) + " rms " + Num(m.dRmsWaves, 4) +
             " strehl " + Num(m.dStrehl, 4);
        s += PartialWords(r.result);
    } else {
        s += std::string(" ") + ContentWord(r);
    }
    // Depends on its own flag besides bOk, since a test can be reduced as a whole and still have
    // no comparison of its halves.
    if (r.bOk && r.halves.bOk)
        s += " halves-largest " + Num(r.halves.dLargestNm, 1) + " at " + Num(r.halves.dLargestAt, 1);
    if (t.bExcluded) s += " excluded";
    s += " storage " + std::string(t.eStorage == ETestStorage::kEmbedded ? "embedded" : "file");
    s += " note " + Quoted(t.strNote);
    return s;
}

// The JSON counterpart of TestLine, with the surface figures in nanometres added. Keys carry their
// unit, and the numbers are not rounded to the decimals of the text form.
nlohmann::json TestJson(const SMirrorTest& t, const STestReduction& r) {
    nlohmann::json j = {{"id", t.nId},     {"date", t.strDate},        {"orientation_deg", t.dOrientationDeg},
                        {"note", t.strNote}, {"excluded", t.bExcluded}, {"reduced", r.bOk},
                        {"storage", t.eStorage == ETestStorage::kEmbedded ? "embedded" : "file"}};
    // The figures do not exist for such a test, so their keys are absent, not null. The key
    // reduced tells a reader which of the two shapes it has.
    if (!r.bOk) {
        j["content"] = ContentWord(r);
        j["error"] = r.strError;
        return j;
    }
    const SReductionSummary& m = r.result.summary;
    const auto num = JsonNum;
    j["roc_mm"] = num(m.dRoc);
    j["roc_sigma_mm"] = r.result.sigma.bValid ? num(r.result.sigma.dRoc) : nlohmann::json(nullptr);
    j["conic"] = num(m.dConic);
    j["pv_waves"] = num(m.dPvWaves);
    j["rms_waves"] = num(m.dRmsWaves);
    j["strehl"] = num(m.dStrehl);
    j["surface_pv_nm"] = num(m.dPvNm);
    j["surface_rms_nm"] = num(m.dRmsNm);
    // A partial test's figures are of the zones measured, as reduce's JSON says.
    j["verdict_state"] = std::string(VerdictStateName(m));
    j["zones_missing"] = m.zonesWithoutNull;
    // Left out when the halves could not be compared, so a reader must test for the key first.
    if (r.halves.bOk) j["halves"] = {{"largest_nm", r.halves.dLargestNm}, {"at_mm", r.halves.dLargestAt}};
    return j;
}

// A fit that failed still gives a line, with its reason, so the output has an astigmatism line in
// every case.
std::string AstigmatismLine(const SAstigmatismFit& f) {
    if (!f.bOk) return "astigmatism none reason " + Quoted(f.strError);
    std::string s = "astigmatism orientations " + std::to_string(f.nOrientations) + " tests " +
                    std::to_string(f.nTests);
    // With the axis undetermined the size is only a lower limit. The words change to pv-at-least
    // and surface-pv-at-least, so a script looking for pv cannot take the limit for a measured
    // size.
    if (f.bAxisDetermined) {
        s += " pv " + Num(f.dWavefrontPvWaves, 4) + " pv-sigma " + Num(f.dWavefrontPvSigmaWaves, 5) +
             " surface-pv " + Num(f.dSurfacePvNm, 1) + " surface-pv-sigma " + Num(f.dSurfacePvSigmaNm, 2) +
             " axis " + Num(f.dAxisDeg, 1) + " axis-sigma " + Num(f.dAxisSigmaDeg, 2);
    } else {
        s += " pv-at-least " + Num(f.dWavefrontPvWaves, 4) + " pv-sigma " + Num(f.dWavefrontPvSigmaWaves, 5) +
             " surface-pv-at-least " + Num(f.dSurfacePvNm, 1) + " axis undetermined";
    }
    // What the sigma covers, as the JSON's sigma_from_scatter says: the tests' scatter about the
    // fit, or their own errors alone, which leave out what changed between them.
    s += std::string(" sigma-from ") +
         (f.bSigmaFromScatter ? "scatter" : std::isfinite(f.dWavefrontPvSigmaWaves) ? "readings" : "none");
    s += " mean-roc " + Num(f.dMeanRoc, 5) + " residual-rms " + Num(f.dResidualRms, 5);
    return s;
}

nlohmann::json AstigmatismJson(const SAstigmatismFit& f) {
    // A failed fit gives an object with just these two keys. The key determined does not occur in
    // the other form.
    if (!f.bOk) return {{"determined", false}, {"reason", f.strError}};
    nlohmann::json j = {{"orientations", f.nOrientations},
                        {"tests", f.nTests},
                        {"axis_determined", f.bAxisDetermined},
                        {"pv_waves", f.dWavefrontPvWaves},
                        {"pv_sigma_waves", JsonNum(f.dWavefrontPvSigmaWaves)},
                        {"surface_pv_nm", f.dSurfacePvNm},
                        {"surface_pv_sigma_nm", JsonNum(f.dSurfacePvSigmaNm)},
                        {"size_is_least", !f.bAxisDetermined},
                        {"mean_roc_mm", f.dMeanRoc},
                        {"residual_rms_mm", JsonNum(f.dResidualRms)},
                        {"sigma_from_scatter", f.bSigmaFromScatter}};
    // Both axis keys are present either way and null when undetermined, so an angle that means
    // nothing is never printed.
    j["axis_deg"] = f.bAxisDetermined ? nlohmann::json(f.dAxisDeg) : nlohmann::json(nullptr);
    j["axis_sigma_deg"] = f.bAxisDetermined ? JsonNum(f.dAxisSigmaDeg) : nlohmann::json(nullptr);
    return j;
}

// Analyses the notebook once and builds the text lines and the JSON object side by side. Nothing
// goes to stdout before the end, so a failure in the average or the difference leaves no partial
// result there, whichever form was asked for.
int Reduce(const SOptions& o, const CCommandLine& line) {
    if (o.operands.size() != 1) return line.Refuse("reduce takes the mirror file and nothing else");
    SMirrorNotebook nb;
    std::string error;
    if (!Load(o.operands[0], &nb, &error)) return Fail(error);
    // Checked before the analysis, which can be long with many draws. It also means the later
    // FindReduction calls ask only for ids the notebook holds. An unknown id counts as a bad
    // argument, hence Refuse and not Fail.
    for (int id : o.average)
        if (!FindMirrorTest(nb, id)) return line.Refuse("--average: the mirror file has no test " + std::to_string(id));
    for (int id : o.difference)
        if (!FindMirrorTest(nb, id)) return line.Refuse("--difference: the mirror file has no test " + std::to_string(id));
    SMirrorReduceOptions options;
    options.nMonteCarlo = o.nMonteCarlo;
    options.nSeed = o.nSeed;
    // The folder of the mirror file is passed along because referenced tests with a relative name
    // are looked for there.
    const SMirrorAnalysis a = AnalyseMirror(nb, MirrorFileFolder(o.operands[0]), options);

    int status = 0;
    std::vector<std::string> lines;
    nlohmann::json json = {{"mirror",
                            {{"name", nb.mirror.strName},
                             {"diameter_mm", nb.mirror.dDiameter},
                             {"roc_mm", nb.mirror.dRoc},
                             {"target_conic", nb.mirror.dTargetConic},
                             {"wavelength_nm", nb.mirror.dWavelengthNm}}}};
    lines.push_back("mirror " + Quoted(nb.mirror.strName) + " diameter " + Num(nb.mirror.dDiameter, 1) + " roc " +
                    Num(nb.mirror.dRoc, 1) + " target-conic " + Num(nb.mirror.dTargetConic, 3) + " tests " +
                    std::to_string(nb.tests.size()) + " used " + std::to_string(a.used.size()));
    json["tests"] = nlohmann::json::array();
    // The analysis keeps one entry per test in the notebook's order, so the same index belongs to
    // both lists. Excluded tests are printed too.
    for (size_t i = 0; i < nb.tests.size(); ++i) {
        lines.push_back(TestLine(nb.tests[i], a.tests[i]));
        json["tests"].push_back(TestJson(nb.tests[i], a.tests[i]));
        // A missing or changed file sets the exit status to 1 but does not stop the run; the
        // remaining tests are still reported. A test whose content is fine but could not be
        // reduced leaves the status alone.
        if (a.tests[i].eContent != EContentState::kOk) {
            std::fprintf(stderr, "zonalyze-cli mirror: %s\n", a.tests[i].strError.c_str());
            status = 1;
        }
    }
    lines.push_back(AstigmatismLine(a.astigmatism));
    json["astigmatism"] = AstigmatismJson(a.astigmatism);
    // An empty verdict means there is nothing to say, and then both the line and the key are left
    // out.
    if (const std::string verdict = MirrorVerdict(a); !verdict.empty()) {
        lines.push_back("verdict " + verdict);
        json["verdict"] = verdict;
    }
    if (!o.average.empty()) {
        std::vector<const STestReduction*> chosen;
        for (int id : o.average) chosen.push_back(FindReduction(a, id));
        // Uses the same options as the analysis, so the average's sigma comes from the same number
        // of draws and the same seed.
        const STestAverage avg = AverageTests(chosen, options);
        if (!avg.bOk) return Fail("--average: " + avg.strError);
        std::string ids;
        // Joins the ids the average itself reports, not those typed, into the form the option
        // takes, for example 1,2,4.
        for (int id : avg.ids) ids += (ids.empty() ? "" : ",") + std::to_string(id);
        const SReductionSummary& m = avg.result.summary;
        const SReductionSigma& g = avg.result.sigma;
        // Without a valid sigma NAN is handed to Num, which prints "none". The words pv-sigma and
        // rms-sigma are thus always on this line, matching the null in the JSON.
        lines.push_back("average tests " + ids + " orientation " + Num(avg.dOrientationDeg, 1) + " pv " +
                        Num(m.dPvWaves, 4) + " pv-sigma " + Num(g.bValid ? g.dPvWaves : NAN, 4) + " rms " +
                        Num(m.dRmsWaves, 4) + " rms-sigma " + Num(g.bValid ? g.dRmsWaves : NAN, 4) + " strehl " +
                        Num(m.dStrehl, 4) + " conic " + Num(m.dConic, 4) + PartialWords(avg.result));
        json["average"] = {{"tests", avg.ids},
                           {"verdict_state", VerdictStateName(m)},
                           {"zones_missing", m.zonesWithoutNull},
                           {"orientation_deg", avg.dOrientationDeg},
                           {"pv_waves", m.dPvWaves},
                           {"rms_waves", m.dRmsWaves},
                           {"strehl", m.dStrehl},
                           {"conic", m.dConic},
                           {"pv_sigma_waves", g.bValid ? nlohmann::json(g.dPvWaves) : nlohmann::json(nullptr)},
                           {"rms_sigma_waves", g.bValid ? nlohmann::json(g.dRmsWaves) : nlohmann::json(nullptr)}};
    }
    if (!o.difference.empty()) {
        const STestReduction* from = FindReduction(a, o.difference[0]);
        const STestReduction* to = FindReduction(a, o.difference[1]);
        // Names the test that failed: if the first one is fine it must be the second. When both
        // failed, the first one's reason is given.
        if (!from->bOk || !to->bOk) return Fail("--difference: " + (from->bOk ? to : from)->strError);
        const SProfileDifference d = DifferenceOfTests(from->result, to->result);
        if (d.nm.empty())
            return Fail("--difference: tests " + std::to_string(o.difference[0]) + " and " +
                        std::to_string(o.difference[1]) + " have no span of zones with a null in common");
        // Starting from the infinities, the first value sets both ends, which is why the empty
        // profile has to be ruled out above. For changes of -12.3, 4.0 and 8.1 nm the line says
        // lowered 12.3, raised 8.1 and pv 20.4.
        double lo = INFINITY, hi = -INFINITY, loAt = 0, hiAt = 0;
        for (size_t i = 0; i < d.nm.size(); ++i) {
            // The strict comparison keeps the first radius when the same extreme occurs more than
            // once.
            if (d.nm[i] < lo) lo = d.nm[i], loAt = d.radius[i];
            if (d.nm[i] > hi) hi = d.nm[i], hiAt = d.radius[i];
        }
        lines.push_back("difference from " + std::to_string(o.difference[0]) + " to " +
                        std::to_string(o.difference[1]) + " lowered " + Num(-lo, 1) + " at " + Num(loAt, 1) +
                        " raised " + Num(hi, 1) + " at " + Num(hiAt, 1) + " pv " + Num(hi - lo, 1));
        nlohmann::json profile = nlohmann::json::array();
        for (size_t i = 0; i < d.nm.size(); ++i) profile.push_back({{"radius_mm", d.radius[i]}, {"nm", d.nm[i]}});
        // The JSON gives the whole profile in place of the extremes, which a reader can work out
        // from it.
        json["difference"] = {{"from", o.difference[0]}, {"to", o.difference[1]}, {"profile", profile}};
    }
    std::string out;
    if (o.bJson) {
        out = json.dump(2) + "\n";
    } else {
        for (const std::string& l : lines) out += l + "\n";
    }
    std::fputs(out.c_str(), stdout);
    // stdout is buffered, so a full disk or a closed pipe may show only when the buffer is written
    // out. Without this check the command could report success for output that was lost.
    if (std::fflush(stdout) != 0) return Fail("writing the output failed");
    return status;
}

}  // namespace

// Parses everything first and then picks the action, which is why options can precede it. The
// options record is declared before the parser because the parser's callbacks refer to it.
int RunMirror(int argc, char** argv) {
    SOptions o;
    CCommandLine line("mirror", kUsage, {"unknown option", " (see --help)"});
    DeclareOptions(line, o);
    // A status here means the run ends at this point, with that status; no value means the options
    // were read and the action can go ahead.
    if (auto status = line.Parse(argc, argv)) return *status;
    if (o.strAction.empty()) return line.Refuse("no action: create, add, list, note, exclude or reduce");
    if (o.operands.empty()) return line.Refuse(o.strAction + " needs the mirror file");
    // An option of another action is no mistake to pass over silently.
    const bool createOnly = o.bDiameterGiven || o.bRocGiven || !o.info.strName.empty() || !o.info.strNotes.empty();
    if (o.strAction != "create" && createOnly) return line.Refuse("the mirror's numbers are given to create only");
    if (o.strAction == "create") return Create(o, line);
    if (o.strAction == "add") return Add(o, line);
    if (o.strAction == "note") return EditTest(o, line, true);
    if (o.strAction == "exclude") return EditTest(o, line, false);
    if (o.strAction == "reduce") return Reduce(o, line);
    // Reduces the tests one by one and prints each at once, unlike reduce, which holds its output
    // back. Nothing is compared between tests, so excluded ones are treated like the others and
    // only marked.
    if (o.strAction == "list") {
        if (o.operands.size() != 1) return line.Refuse("list takes the mirror file and nothing else");
        SMirrorNotebook nb;
        std::string error;
        if (!Load(o.operands[0], &nb, &error)) return Fail(error);
        SMirrorReduceOptions options;
        options.nMonteCarlo = 0;  // the figures only; their sigma is reduce's
        int status = 0;
        for (const SMirrorTest& t : nb.tests) {
            const STestReduction r = ReduceMirrorTest(nb.mirror, t, MirrorFileFolder(o.operands[0]), options);
            std::printf("%s\n", TestLine(t, r).c_str());
            if (r.eContent != EContentState::kOk) {
                std::fprintf(stderr, "zonalyze-cli mirror: %s\n", r.strError.c_str());
                status = 1;
            }
        }
        return status;
    }
    return line.Refuse("unknown action '" + o.strAction + "': create, add, list, note, exclude or reduce");
}
