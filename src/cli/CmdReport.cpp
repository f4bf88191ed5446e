// zonalyze-cli report: recompute a stored test's zone results and write its report and exports.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CommandLine.h"
#include "doc/LumetryDoc.h"
#include "doc/PreciseFlags.h"
#include "doc/TextFile.h"
#include "io/FileIdentity.h"

namespace {

// Turns a saved test into its report, its optional exports and one line per zone on stdout.
// RunReport parses the arguments into an SOptions through the callbacks that DeclareOptions
// registers, refuses clashing file names, and loads the test into a CLumetryDoc whose messages
// CConsoleHost sends to stderr. The zero crossings are recomputed before the writers run and
// before the zone lines are printed, so that order must stay. Zone lines go to stdout and
// complaints to stderr, which lets a script read the one without the other.
constexpr const char* kUsage =
        "Usage: zonalyze-cli report FILE.lum [--report OUT] [--csv OUT [--decimal-comma]]\n"
        "                           [--zonal OUT]\n"
        "\n"
        "Loads a test data file and, if it holds an evaluated test, recomputes every zone's\n"
        "zero crossing from its raw table, writes the report and the exports asked for, and\n"
        "prints one line per zone: zone <index> radius <mm> roc <mm>, followed by no-null\n"
        "when the raw table has no sign change for the zone (its roc is then only the first\n"
        "step's), and by precise <mm> sigma <mm> (or precise none) when the file holds\n"
        "precise readings, then by flags and the precise flags' words joined by commas:\n"
        "no-null, off-image, null-before, null-beyond, two-points, several-nulls,\n"
        "flat-null, refined, beyond-plan, uncertain.\n"
        "\n"
        "  --report OUT       report file (default: zonalyze.txt in the current directory)\n"
        "  --csv OUT          also write the comma-separated export\n"
        "  --decimal-comma    in the CSV export, ';' separators and decimal commas\n"
        "  --zonal OUT        also write the zonal-analysis input file\n"
        "\n"
        "Exit status: 0 done; 1 no results in the file, or an output could not be written;\n"
        "2 bad arguments, or a file that cannot be read or is malformed; 3 done, but at\n"
        "least one zone has no null within the test's sweep.\n";

// An empty strCsv or strZonal means that the export was not asked for. This works because the
// option callbacks refuse an empty name.
struct SOptions {
    std::string strInput;
    std::string strReport = kReportFileName;
    std::string strCsv;
    std::string strZonal;
    bool bDecimalComma = false;
};

// Every option of the command, in one place.
void DeclareOptions(CCommandLine& line, SOptions& o) {
    using Result = std::optional<std::string>;
    // The callback runs later, inside Parse, so it owns a copy of the message but writes through a
    // reference into the SOptions. That object has to outlive the parse and stay where it is.
    auto file = [&](const char* name, std::string& out) {
        const std::string message = std::string(name) + " needs a file name";
        line.Value(name, message, [&out, message](const std::string& v) -> Result {
            if (v.empty()) return message;
            out = v;
            return std::nullopt;
        });
    };
    file("--report", o.strReport);
    file("--csv", o.strCsv);
    line.Flag("--decimal-comma", [&o] { o.bDecimalComma = true; });
    file("--zonal", o.strZonal);
    // A non-empty strInput marks the operand as taken, so a second file name is refused instead of
    // replacing the first.
    line.Operands([&o](const std::string& input) -> Result {
        if (!o.strInput.empty()) return "more than one input file ('" + input + "')";
        o.strInput = input;
        return std::nullopt;
    });
}

// Messages of the document go to stderr; the runner never asks questions.
class CConsoleHost : public CDocHost {
public:
    void MessageBox(const std::string& text) override {
        std::fprintf(stderr, "zonalyze-cli: %s\n", text.c_str());
    }
};

}  // namespace

int RunReport(int argc, char** argv) {
    SOptions opt;
    CCommandLine line("report", kUsage, {});
    DeclareOptions(line, opt);
    // Parse gives a status only when the command is to end here; an empty result means carry on.
    if (auto status = line.Parse(argc, argv)) return *status;
    if (opt.strInput.empty()) return line.Refuse("no test data file given (see --help)");
    if (opt.bDecimalComma && opt.strCsv.empty())
        return line.Refuse("--decimal-comma applies only with --csv");
    const std::string& input = opt.strInput;
    // Before anything is written: a report over its own test, or two outputs on one file,
    // would lose what the user asked to keep.
    std::vector<SNamedFile> outputs = {{"the report", opt.strReport}};
    // Only outputs that were asked for enter the list, so an unused empty name is not compared
    // with the others.
    if (!opt.strCsv.empty()) outputs.push_back({"--csv", opt.strCsv});
    if (!opt.strZonal.empty()) outputs.push_back({"--zonal", opt.strZonal});
    if (auto clash = SameFileClash({{"the input", input}}, outputs))
        return line.Refuse(*clash + "; nothing was written");

    CConsoleHost host;
    CLumetryDoc doc(host);
    std::string error;
    if (!doc.LoadFile(input, &error)) {
        // The file errors name the file already; the format error does not.
        if (error.find(input) == std::string::npos) error = "'" + input + "': " + error;
        std::fprintf(stderr, "zonalyze-cli report: %s\n", error.c_str());
        return 2;
    }
    // Tested before the recomputation, which needs an evaluated test. With 37 of 100 steps
    // recorded the message reads "holds the 37 of 100 rows of a test that did not complete, and no
    // zone results".
    if (!doc.m_bResults) {
        // A test that stopped keeps its rows in the file, but they give no zone results.
        const std::string rows = doc.m_test.nRecordedSteps > 0
                                     ? " the " + std::to_string(doc.m_test.nRecordedSteps) + " of " +
                                           std::to_string(doc.m_nRocSteps) +
                                           " rows of a test that did not complete, and"
                                     : "";
        std::fprintf(stderr, "zonalyze-cli report: %s holds%s no zone results; nothing written\n",
                     input.c_str(), rows.c_str());
        return 1;
    }

    // The stored zone ROCs are recomputed from the raw table, as the end of a test does.
    doc.ComputeZeroCrossings();
    // The chain stops at the first failure and error then holds its text. If the CSV cannot be
    // written, the report is already on disk and the zonal file is not attempted.
    if (!doc.WriteReport(opt.strReport, &error) ||
        (!opt.strCsv.empty() && !doc.WriteCsv(opt.strCsv, opt.bDecimalComma, &error)) ||
        (!opt.strZonal.empty() && !doc.WriteZonal(opt.strZonal, &error))) {
        std::fprintf(stderr, "zonalyze-cli report: %s\n", error.c_str());
        return 1;
    }
    bool missing = false;
    for (int z = 0; z < doc.m_nZones; ++z) {
        std::string line = "zone " + std::to_string(z) + " radius " +
                           FormatFixed(doc.m_pZoneRadius[z], 6) + " roc " +
                           FormatFixed(doc.m_dZoneRoc[static_cast<size_t>(z)], 6);
        // The ROC is printed even without a crossing, so the no-null word is what tells a reader
        // not to take it as a reading.
        if (!doc.ClassicZoneCrossed(z)) {
            line += " no-null";
            missing = true;
        }
        // A zone can have a classic crossing and no precise null, or the reverse; either lack sets
        // missing and leads to status 3.
        if (doc.m_precise.bResults) {
            const SPreciseZone& p = doc.m_precise.zones[static_cast<size_t>(z)];
            if (p.HasNull()) {
                line += " precise " + FormatFixed(p.dRoc, 6) + " sigma " + FormatFixed(p.dSigma, 6);
            } else {
                line += " precise none";
                missing = true;
            }
            // Flags are listed for zones with and without a precise null, since they may say why
            // the null is absent.
            const std::string flags = PreciseFlagList(p.nFlags);
            if (!flags.empty()) line += " flags " + flags;
        }
        std::printf("%s\n", line.c_str());
    }
    // Reached after the files and zone lines are out: status 3 qualifies the results and does not
    // withdraw them.
    if (missing) {
        std::fprintf(stderr, "zonalyze-cli report: %s: zones without a null within the sweep are "
                             "marked; their readings are no measurement\n",
                     input.c_str());
        return 3;
    }
    return 0;
}
