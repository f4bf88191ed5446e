// zonalyze-cli export: the reduced surface and the readings in other programs' files: the
// interferogram program's wavefront (.wft) and Zernike table (Zerns.csv), the complete zone
// CSV and a Foucault2 mirror file.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CommandLine.h"
#include "ReduceInputs.h"
#include "doc/LumetryDoc.h"
#include "doc/TextFile.h"
#include "io/FileIdentity.h"
#include "formats/CompleteCsv.h"
#include "formats/Foucault2File.h"
#include "formats/FringeZernike.h"
#include "formats/WavefrontMap.h"
#include "formats/WftFile.h"
#include "formats/ZernikeCsv.h"
#include "reduce/ZonalReduction.h"

namespace {

const std::string& Usage() {
    static const std::string usage =
        std::string(
            "Usage: zonalyze-cli export FILE.lum... [OPTIONS] OUTPUTS\n"
            "       zonalyze-cli export --table FILE [OPTIONS] OUTPUTS\n"
            "\n"
            "Reduces the readings as 'reduce' does and writes the surface and the readings in\n"
            "other programs' files. Prints a line per file written, and for a Zernike table\n"
            "zernike-fit-rms <waves>: the RMS of the grid less its 49 Zernike terms, what the\n"
            "table leaves out of the surface.\n"
            "\n"
            "Outputs (at least one):\n"
            "  --to-wft FILE        the wavefront of the interferogram-analysis program (.wft):\n"
            "                       twice the surface error in waves, nulled\n"
            "  --to-zerns FILE      its Zernike table (Zerns.csv): 49 Fringe coefficients\n"
            "  --to-csv FILE        the complete zone CSV: radius, classic and precise reading,\n"
            "                       sigma, flags, target, surface error, Couder ratio\n"
            "  --to-foucault2 FILE  a Foucault2 mirror file, one measure per test\n"
            "  --grid N             columns and rows of the wavefront (16..4096, default 256)\n"
            "  --decimal-comma      the CSV with decimal commas and ';' between the fields\n"
            "  --name TEXT          the wavefront's name in the Zernike table and the mirror's\n"
            "                       in the Foucault2 file (default the input's file name)\n"
            "\n") +
        kInputUsage + kReductionUsage +
        "\n"
        "Exit status: 0 done; 1 a file could not be written; 2 bad arguments or input that\n"
        "cannot be reduced; 3 zones without a null were left out (a wavefront, Zernike\n"
        "table or Foucault2 file of such a test is written only with --accept-partial).\n";
    return usage;
}

// An empty path means that output was not asked for, and each later step tests just that. An empty
// name means the input's file name is used.
struct SOutputs {
    std::string wft, zerns, csv, foucault2, name;
    int nGrid = 256;
    bool bDecimalComma = false;
};

// Takes the status from the caller because the failures differ here: 1 for a file that could not
// be written, 2 for bad input, 3 for a partial test.
int Fail(int status, const std::string& text) {
    std::fprintf(stderr, "zonalyze-cli export: %s\n", text.c_str());
    return status;
}

// "/data/run3.lum" gives "run3.lum"; a path without a slash comes back whole, and one ending in a
// slash gives an empty string.
std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Arguments, file clashes, the reduction and the partial-test rules are all dealt with before the
// first write. The files then follow in a fixed order: .wft, Zernike table, CSV, Foucault2. The
// first failure ends the run, and files written before it stay in place.
int RunExport(int argc, char** argv) {
    SInputOptions in;
    SOutputs out;
    CCommandLine line("export", Usage().c_str(), {.suffix = " (see --help)"});
    DeclareInputOptions(line, in);
    // The inner lambda runs later, during Parse. Its reference reaches through the parameter to
    // the string member of out, so out must live until parsing is over.
    auto file = [&line](const char* name, std::string& target) {
        line.Value(name, std::string("option ") + name + " needs a value",
                   [&target, name](const std::string& v) -> std::optional<std::string> {
                       if (v.empty()) return std::string("option ") + name + " needs a file name";
                       target = v;
                       return std::nullopt;
                   });
    };
    file("--to-wft", out.wft);
    file("--to-zerns", out.zerns);
    file("--to-csv", out.csv);
    file("--to-foucault2", out.foucault2);
    // Unlike the file options this one accepts an empty text, which has the same effect as leaving
    // the option out.
    line.Value("--name", "option --name needs a value", [&out](const std::string& v) -> std::optional<std::string> {
        out.name = v;
        return std::nullopt;
    });
    line.Value("--grid", "option --grid needs a value", [&out](const std::string& v) -> std::optional<std::string> {
        const auto n = CliWholeNumber(v, kMinWavefrontGrid, kMaxWavefrontGrid);
        if (!n) return "invalid value '" + v + "' for --grid (16..4096)";
        out.nGrid = static_cast<int>(*n);
        return std::nullopt;
    });
    line.Flag("--decimal-comma", [&out] { out.bDecimalComma = true; });
    if (auto status = line.Parse(argc, argv)) return *status;
    if (auto error = CheckInputOptions(in)) return line.Refuse(*error);
    if (out.wft.empty() && out.zerns.empty() && out.csv.empty() && out.foucault2.empty())
        return line.Refuse("no output: give --to-wft, --to-zerns, --to-csv or --to-foucault2");
    // Before anything is written: no output on an input, nor two outputs on one file.
    std::vector<SNamedFile> inputs, outputs;
    // Everything the reduction may read is listed with the role the user knows it by, so the clash
    // message can name both sides. A new input option needs an entry here, or an output could
    // overwrite its file.
    for (const std::string& f : in.files) inputs.push_back({"the input", f});
    if (!in.strTable.empty()) inputs.push_back({"--table", in.strTable});
    if (!in.strFoucault2.empty()) inputs.push_back({"--foucault2", in.strFoucault2});
    for (const auto& [file, knife] : in.analyser) inputs.push_back({"--analyser", file});
    for (const auto& [role, path] : {std::pair{"--to-wft", &out.wft}, std::pair{"--to-zerns", &out.zerns},
                                     std::pair{"--to-csv", &out.csv}, std::pair{"--to-foucault2", &out.foucault2}})
        if (!path->empty()) outputs.push_back({role, *path});
    // Paths are compared only now, when all options are known, since an output may be named before
    // the input it collides with.
    if (auto clash = SameFileClash(inputs, outputs)) return Fail(2, *clash + "; nothing was written");

    SReducedInput r;
    std::string error;
    if (!LoadAndReduce(in, &r, &error)) return Fail(2, error);
    // Has to follow LoadAndReduce, which fills in r.strSource.
    const std::string name = out.name.empty() ? BaseName(r.strSource) : out.name;
    // A wavefront file cannot say "incomplete": refused before anything is written.
    if (!out.wft.empty() || !out.zerns.empty())
        if (auto partial = PartialTestProblem(r.result.summary))
            return Fail(3, *partial + " (--accept-partial); nothing was written");
    // Every test a Foucault2 measure, each with its own reduction's normal intercepts. A measure
    // has no word for a zone without a null: it leaves the zone out, and the file read back is
    // a complete test of the other zones. So each test must be complete, or accepted.
    std::vector<SReductionResult> results;
    if (!out.foucault2.empty()) {
        // With a single run r.result already is that run's reduction and is copied. With several
        // it covers them together, so each run is reduced again by itself: three runs give three
        // entries, in the order of r.runs.
        for (const SReductionInput& run : r.runs) results.push_back(r.runs.size() == 1 ? r.result : ReduceZones(run));
        // Tests are counted from 1 in the message, so index 1 is reported as "test 2"; a lone test
        // gets no number.
        for (size_t t = 0; t < results.size(); ++t)
            if (auto partial = PartialTestProblem(results[t].summary))
                return Fail(3, (r.runs.size() == 1 ? "" : "test " + std::to_string(t + 1) + ": ") + *partial +
                                   " (--accept-partial); a Foucault2 measure cannot mark it, and nothing was written");
    }

    // The .wft and the Zernike table share one map, so both describe the same surface on the same
    // grid, and it is built once even when both are asked for.
    if (!out.wft.empty() || !out.zerns.empty()) {
        SWavefrontSettings settings;
        settings.nGridSize = out.nGrid;
        SWavefrontMap map;
        if (!WavefrontFromReduction(r.input, r.result, settings, &map, &error)) return Fail(2, error);
        if (!out.wft.empty()) {
            if (!WriteWftFile(out.wft, map, &error)) return Fail(1, error);
            std::printf("wft %s grid %d\n", out.wft.c_str(), out.nGrid);
        }
        if (!out.zerns.empty()) {
            // The residual printed below is computed from this same map and these same
            // coefficients, so it belongs to the table just written.
            const std::vector<double> z = FitFringeZernikes(map);
            if (!WriteZernikeCsvFile(out.zerns, {{name, z}}, &error)) return Fail(1, error);
            std::printf("zerns %s\nzernike-fit-rms %s\n", out.zerns.c_str(),
                        FormatFixed(FringeFitResidualRms(map, z), 4).c_str());
        }
    }
    if (!out.csv.empty()) {
        std::vector<SCompleteRow> rows;
        // A single .lum file is loaded again as a document, and the rows are built from it
        // together with the reduction. Several files, or a table, have no one document to draw on,
        // so their rows come from the reduction alone.
        if (in.files.size() == 1) {
            CDocHost host;
            CLumetryDoc doc(host);
            if (!doc.LoadFile(in.files[0], &error)) return Fail(2, error);
            rows = CompleteRowsFromDocument(doc, r.result);
        } else {
            rows = CompleteRowsFromReduction(r.input, r.result);
        }
        if (!WriteCompleteCsv(out.csv, rows, out.bDecimalComma, &error)) return Fail(1, error);
        std::printf("csv %s zones %zu\n", out.csv.c_str(), rows.size());
    }
    if (!out.foucault2.empty()) {
        // These point into results, which must not grow or be reassigned until the Foucault2 file
        // has been built. The entries match r.runs one to one, in the same order.
        std::vector<const SReductionResult*> pointers;
        for (const SReductionResult& res : results) pointers.push_back(&res);
        SFoucault2File f;
        // The current time is passed as the file's timestamp, so two exports of the same readings
        // need not be identical.
        if (!Foucault2FromTests(r.runs, pointers, name, static_cast<int64_t>(std::time(nullptr)), &f, &error))
            return Fail(2, error);
        if (!WriteFoucault2File(out.foucault2, f, &error)) return Fail(1, error);
        std::printf("foucault2 %s measures %zu\n", out.foucault2.c_str(), f.measures.size());
    }
    // The lines on stdout are part of the result: if they cannot be delivered the status is 1,
    // even though the files themselves have been written.
    if (std::fflush(stdout) != 0) {
        std::perror("zonalyze-cli export: writing the output failed");
        return 1;
    }
    return LeftOutStatus("export", r.result.summary);
}
