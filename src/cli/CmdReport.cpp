// zonalyze-cli report: recompute a stored test's zone results and write its report and exports.
#include <cstdio>
#include <string>

#include "CliCommands.h"
#include "doc/LumetryDoc.h"
#include "doc/TextFile.h"

namespace {

void PrintReportUsage(FILE* out) {
    std::fputs(
        "Usage: zonalyze-cli report FILE.lum [--report OUT] [--csv OUT [--decimal-comma]]\n"
        "                           [--zonal OUT]\n"
        "\n"
        "Loads a test data file and, if it holds an evaluated test, recomputes every zone's\n"
        "zero crossing from its raw table, writes the report and the exports asked for, and\n"
        "prints one line per zone: zone <index> radius <mm> roc <mm>, followed by no-null\n"
        "when the raw table has no sign change for the zone (its roc is then only the first\n"
        "step's), and by precise <mm> sigma <mm> (or precise none) when the file holds\n"
        "precise readings.\n"
        "\n"
        "  --report OUT       report file (default: zonalyze.txt in the current directory)\n"
        "  --csv OUT          also write the comma-separated export\n"
        "  --decimal-comma    in the CSV export, ';' separators and decimal commas\n"
        "  --zonal OUT        also write the zonal-analysis input file\n"
        "\n"
        "Exit status: 0 done; 1 no results in the file, or an output could not be written;\n"
        "2 bad arguments, or a file that cannot be read or is malformed; 3 done, but at\n"
        "least one zone has no null within the test's sweep.\n",
        out);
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
    std::string input, reportPath = kReportFileName, csvPath, zonalPath;
    bool decimalComma = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            PrintReportUsage(stdout);
            return 0;
        } else if (arg == "--report" || arg == "--csv" || arg == "--zonal") {
            std::string* out = arg == "--report" ? &reportPath : arg == "--csv" ? &csvPath : &zonalPath;
            if (!value(out) || out->empty()) {
                std::fprintf(stderr, "zonalyze-cli report: %s needs a file name\n", arg.c_str());
                return 2;
            }
        } else if (arg == "--decimal-comma") {
            decimalComma = true;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "zonalyze-cli report: unknown option '%s'\n", arg.c_str());
            return 2;
        } else if (input.empty()) {
            input = arg;
        } else {
            std::fprintf(stderr, "zonalyze-cli report: more than one input file ('%s')\n", arg.c_str());
            return 2;
        }
    }
    if (input.empty()) {
        std::fputs("zonalyze-cli report: no test data file given (see --help)\n", stderr);
        return 2;
    }
    if (decimalComma && csvPath.empty()) {
        std::fputs("zonalyze-cli report: --decimal-comma applies only with --csv\n", stderr);
        return 2;
    }

    CConsoleHost host;
    CLumetryDoc doc(host);
    std::string error;
    if (!doc.LoadFile(input, &error)) {
        // The file errors name the file already; the format error does not.
        if (error.find(input) == std::string::npos) error = "'" + input + "': " + error;
        std::fprintf(stderr, "zonalyze-cli report: %s\n", error.c_str());
        return 2;
    }
    if (!doc.m_bResults) {
        std::fprintf(stderr, "zonalyze-cli report: %s holds no zone results; nothing written\n",
                     input.c_str());
        return 1;
    }

    // The stored zone ROCs are recomputed from the raw table, as the end of a test does.
    doc.ComputeZeroCrossings();
    if (!doc.WriteReport(reportPath, &error) ||
        (!csvPath.empty() && !doc.WriteCsv(csvPath, decimalComma, &error)) ||
        (!zonalPath.empty() && !doc.WriteZonal(zonalPath, &error))) {
        std::fprintf(stderr, "zonalyze-cli report: %s\n", error.c_str());
        return 1;
    }
    bool missing = false;
    for (int z = 0; z < doc.m_nZones; ++z) {
        std::string line = "zone " + std::to_string(z) + " radius " +
                           FormatFixed(doc.m_pZoneRadius[z], 6) + " roc " +
                           FormatFixed(doc.m_dZoneRoc[static_cast<size_t>(z)], 6);
        if (!doc.ClassicZoneCrossed(z)) {
            line += " no-null";
            missing = true;
        }
        if (doc.m_bPreciseResults) {
            const SPreciseZone& p = doc.m_precise[static_cast<size_t>(z)];
            if (p.HasNull()) {
                line += " precise " + FormatFixed(p.dRoc, 6) + " sigma " + FormatFixed(p.dSigma, 6);
            } else {
                line += " precise none";
                missing = true;
            }
        }
        std::printf("%s\n", line.c_str());
    }
    if (missing) {
        std::fprintf(stderr, "zonalyze-cli report: %s: zones without a null within the sweep are "
                             "marked; their readings are no measurement\n",
                     input.c_str());
        return 3;
    }
    return 0;
}
