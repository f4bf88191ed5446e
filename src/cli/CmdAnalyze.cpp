// zonalyze-cli analyze: find the mirror in a picture and scan its zones, as a five-frame
// sample of that picture would.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CommandLine.h"
#include "doc/LumetryDoc.h"
#include "imaging/BmpFile.h"

namespace {

// Ten metres: larger than any mirror tested on a stand, far below where the zone radii and
// their scale to pixels would lose meaning.
constexpr double kMaxDiameterMm = 10000.0;

constexpr const char* kUsage =
        "Usage: zonalyze-cli analyze IMAGE.bmp [--zones N] [--diameter MM] [--obstruction MM]\n"
        "\n"
        "Averages five frames of the picture (a BMP file: 1 to 32 bits per pixel, palette,\n"
        "grey or true colour, uncompressed or RLE, either row order), finds the mirror\n"
        "disc and scans its zones. Prints 'center <x> <y> radius <r> brightness <b>' and then\n"
        "'zone <index> <difference>' for every zone (right minus left, positive when the\n"
        "right side is brighter).\n"
        "\n"
        "  --zones N          number of zones, 1 to 40 (default 40)\n"
        "  --diameter MM      mirror diameter in mm, up to 10000 (default 150)\n"
        "  --obstruction MM   diameter of the central obstruction in mm (default 20)\n"
        "\n"
        "Exit status: 0 done; 1 no mirror disc found in the picture; 2 bad arguments, or a\n"
        "file that is not a picture it reads (the message says why).\n";

struct SOptions {
    std::string strInput;
    int nZones = kMaxZones;
    double dDiameter = 150.0;
    double dObstruction = 20.0;
};

// Every option of the command, in one place. A refused number gets the same message as a
// missing one: what the option needs.
void DeclareOptions(CCommandLine& line, SOptions& o) {
    using Result = std::optional<std::string>;
    auto option = [&](const char* name, const char* needs, auto accept) {
        const std::string message = std::string(name) + " needs " + needs;
        line.Value(name, message, [message, accept](const std::string& v) -> Result {
            if (!accept(v)) return message;
            return std::nullopt;
        });
    };
    option("--zones", "a number of zones from 1 to 40", [&o](const std::string& v) {
        const auto n = CliWholeNumber(v, 1, kMaxZones);
        if (n) o.nZones = static_cast<int>(*n);
        return n.has_value();
    });
    option("--diameter", "a diameter in mm above 0 and up to 10000", [&o](const std::string& v) {
        const auto d = CliNumber(v);
        if (!d || !(*d > 0.0) || *d > kMaxDiameterMm) return false;
        o.dDiameter = *d;
        return true;
    });
    option("--obstruction", "a diameter in mm of 0 or more", [&o](const std::string& v) {
        const auto d = CliNumber(v);
        if (!d || !(*d >= 0.0)) return false;
        o.dObstruction = *d;
        return true;
    });
    line.Operands([&o](const std::string& picture) -> Result {
        if (!o.strInput.empty()) return "more than one picture ('" + picture + "')";
        o.strInput = picture;
        return std::nullopt;
    });
}

}  // namespace

int RunAnalyze(int argc, char** argv) {
    SOptions opt;
    CCommandLine line("analyze", kUsage, {});
    DeclareOptions(line, opt);
    if (auto status = line.Parse(argc, argv)) return *status;
    if (opt.strInput.empty()) return line.Refuse("no picture given (see --help)");
    if (opt.dObstruction >= opt.dDiameter)
        return line.Refuse("the obstruction must be smaller than the mirror");
    const std::string& input = opt.strInput;

    // The picture is read as the frame a camera would deliver. The vector's storage comes
    // from operator new, aligned for any fundamental type, so its header can be handed out as
    // a pointer; it is the only copy of the picture besides the document's own.
    std::vector<uint8_t> frame;
    std::string error;
    if (!ReadBmpFile(input, &frame, &error)) {
        std::fprintf(stderr, "zonalyze-cli analyze: %s\n", error.c_str());
        return 2;
    }
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(frame.data());

    CDocHost host;
    CLumetryDoc doc(host);
    doc.m_nZones = opt.nZones;
    doc.m_dMirrorRadius = opt.dDiameter / 2.0;
    doc.m_dObstructionRadius = opt.dObstruction / 2.0;
    doc.AllocateZoneArrays(false);

    doc.OnCollectSamples();
    for (int i = 0; i < kFramesPerSample; ++i) doc.OnNewFrame(header);
    if (!doc.m_bSampled) {
        std::fprintf(stderr, "zonalyze-cli analyze: '%s' could not be sampled\n", input.c_str());
        return 2;
    }
    doc.FindMirror();
    // The edge search ends at the image centre when the picture shows no edge along its centre
    // lines: a uniform picture has no mirror to measure, and its zeros would be no reading.
    if (doc.m_nRadiusPx < 2) {
        std::fprintf(stderr,
                     "zonalyze-cli analyze: no mirror disc found in '%s': the picture shows no "
                     "edge along its centre row and column\n",
                     input.c_str());
        return 1;
    }
    doc.ScanZones();

    std::printf("center %d %d radius %d brightness %d\n", doc.m_nCenterX, doc.m_nCenterY,
                doc.m_nRadiusPx, doc.m_nBrightness);
    for (int z = 0; z < doc.m_nZones; ++z) std::printf("zone %d %d\n", z, doc.m_pZoneDiff[z]);
    return 0;
}
