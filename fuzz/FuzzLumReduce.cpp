// A .lum file through everything that reads it after the loader: the recomputed zone results,
// the report, both exports, the readings the reduction takes from it, the reduction and its JSON.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzReductionCheck.h"
#include "doc/LumetryDoc.h"
#include "reduce/DocReadings.h"

namespace {

const char* const kOutputs[] = {"report.txt", "export.csv", "zonal.txt"};

// A folder of this process for the report and the exports, in memory where the system has one,
// removed when the run ends.
const std::string& Scratch() {
    static const std::string dir = [] {
        std::string tmpl = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/fuzz-lum-XXXXXX");
        Check(mkdtemp(tmpl.data()) != nullptr, "a scratch folder");
        return tmpl;
    }();
    static const bool removed = std::atexit([] {
        for (const char* name : kOutputs) ::unlink((Scratch() + "/" + name).c_str());
        ::rmdir(Scratch().c_str());
    }) == 0;
    (void)removed;
    return dir;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text for other programs: every number in a readable form (no run of digits longer than a
// double's 17 significant ones plus the decimals), nothing that is not a number where one stands.
void CheckText(const std::string& text) {
    size_t run = 0;
    for (char c : text) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        Check(run <= 24, "no number of more than 24 digits in a text output");
    }
    Check(text.find("nan") == std::string::npos && text.find("inf") == std::string::npos,
          "no NaN or infinity in a text output");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDocHost host;  // answers nothing, shows nothing
    CLumetryDoc doc(host);
    std::string error;
    if (!doc.SerializeFromBytes(std::vector<uint8_t>(data, data + size), &error)) return 0;
    if (doc.m_bResults) {
        // What zonalyze-cli report does: the zone results again from the raw table, then the files.
        doc.ComputeZeroCrossings();
        const std::string report = Scratch() + "/" + kOutputs[0], csv = Scratch() + "/" + kOutputs[1],
                          zonal = Scratch() + "/" + kOutputs[2];
        Check(doc.WriteReport(report, &error), "a loaded test's report is written");
        Check(doc.WriteCsv(csv, size % 2 == 1, &error), "a loaded test's CSV export is written");
        Check(doc.WriteZonal(zonal, &error), "a loaded test's zonal-analysis file is written");
        CheckText(Slurp(report));
        CheckText(Slurp(csv));
        CheckText(Slurp(zonal));
    }
    SReductionInput in;
    if (!ReadingsFromDocument(doc, &in, &error)) {
        Check(!error.empty(), "a file that gives no readings says why");
        return 0;
    }
    ReduceAndCheck(in);
    return 0;
}
