// zonalyze-cli analyze: find the mirror in a picture and scan its zones, as a five-frame
// sample of that picture would.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "doc/LumetryDoc.h"
#include "imaging/BmpFile.h"

namespace {

// Ten metres: larger than any mirror tested on a stand, far below where the zone radii and
// their scale to pixels would lose meaning.
constexpr double kMaxDiameterMm = 10000.0;

void PrintAnalyzeUsage(FILE* out) {
    std::fputs(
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
        "file that is not a picture it reads (the message says why).\n",
        out);
}

// A finite number; strtod also takes "inf", "nan" and values that overflow to infinity.
bool ParseDouble(const char* text, double* v) {
    char* end = nullptr;
    errno = 0;
    *v = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(*v);
}

bool ParseInt(const char* text, int* v) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || n < -1000000 || n > 1000000) return false;
    *v = static_cast<int>(n);
    return true;
}

}  // namespace

int RunAnalyze(int argc, char** argv) {
    std::string input;
    int zones = kMaxZones;
    double diameter = 150.0, obstruction = 20.0;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintAnalyzeUsage(stdout);
            return 0;
        }
        if (arg == "--zones" || arg == "--diameter" || arg == "--obstruction") {
            bool ok = i + 1 < argc;
            if (ok) {
                const char* v = argv[++i];
                ok = arg == "--zones" ? ParseInt(v, &zones) && zones >= 1 && zones <= kMaxZones
                     : arg == "--diameter"
                         ? ParseDouble(v, &diameter) && diameter > 0.0 && diameter <= kMaxDiameterMm
                         : ParseDouble(v, &obstruction) && obstruction >= 0.0;
            }
            if (!ok) {
                std::fprintf(stderr, "zonalyze-cli analyze: %s needs %s\n", arg.c_str(),
                             arg == "--zones" ? "a number of zones from 1 to 40"
                             : arg == "--diameter" ? "a diameter in mm above 0 and up to 10000"
                                                   : "a diameter in mm of 0 or more");
                return 2;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "zonalyze-cli analyze: unknown option '%s'\n", arg.c_str());
            return 2;
        } else if (input.empty()) {
            input = arg;
        } else {
            std::fprintf(stderr, "zonalyze-cli analyze: more than one picture ('%s')\n", arg.c_str());
            return 2;
        }
    }
    if (input.empty()) {
        std::fputs("zonalyze-cli analyze: no picture given (see --help)\n", stderr);
        return 2;
    }
    if (obstruction >= diameter) {
        std::fputs("zonalyze-cli analyze: the obstruction must be smaller than the mirror\n", stderr);
        return 2;
    }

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
    doc.m_nZones = zones;
    doc.m_dMirrorRadius = diameter / 2.0;
    doc.m_dObstructionRadius = obstruction / 2.0;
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
