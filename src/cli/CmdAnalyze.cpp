// zonalyze-cli analyze: find the mirror in a picture and scan its zones, as a five-frame
// sample of that picture would.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "doc/LumetryDoc.h"

namespace {

void PrintAnalyzeUsage(FILE* out) {
    std::fputs(
        "Usage: zonalyze-cli analyze IMAGE.bmp [--zones N] [--diameter MM] [--obstruction MM]\n"
        "\n"
        "Averages five frames of the picture (a 24- or 32-bit BMP file), finds the mirror\n"
        "disc and scans its zones. Prints 'center <x> <y> radius <r> brightness <b>' and then\n"
        "'zone <index> <difference>' for every zone (right minus left, positive when the\n"
        "right side is brighter).\n"
        "\n"
        "  --zones N          number of zones, 1 to 40 (default 40)\n"
        "  --diameter MM      mirror diameter in mm (default 150)\n"
        "  --obstruction MM   diameter of the central obstruction in mm (default 20)\n"
        "\n"
        "Exit status: 0 done; 2 bad arguments, or a file that is not a 24- or 32-bit BMP.\n",
        out);
}

bool ParseDouble(const char* text, double* v) {
    char* end = nullptr;
    errno = 0;
    *v = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0;
}

bool ParseInt(const char* text, int* v) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || n < -1000000 || n > 1000000) return false;
    *v = static_cast<int>(n);
    return true;
}

// The bit depth a BMP file declares, or 0 when the file does not begin as one. The analysis
// takes only the true-colour frames a camera delivers.
int BmpBitCount(const std::string& path, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = std::strerror(errno);
        return -1;
    }
    uint8_t head[kFileHeaderSize + kInfoHeaderSize];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n < sizeof head || GetLE16(head) != 0x4D42) return 0;
    return GetLE16(head + kFileHeaderSize + 14);  // biBitCount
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
                     : arg == "--diameter" ? ParseDouble(v, &diameter) && diameter > 0.0
                                           : ParseDouble(v, &obstruction) && obstruction >= 0.0;
            }
            if (!ok) {
                std::fprintf(stderr, "zonalyze-cli analyze: %s needs %s\n", arg.c_str(),
                             arg == "--zones" ? "a number of zones from 1 to 40"
                             : arg == "--diameter" ? "a positive diameter in mm"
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

    std::string error;
    const int bits = BmpBitCount(input, &error);
    if (bits < 0) {
        std::fprintf(stderr, "zonalyze-cli analyze: cannot open '%s': %s\n", input.c_str(),
                     error.c_str());
        return 2;
    }
    if (bits != 24 && bits != 32) {
        std::fprintf(stderr, "zonalyze-cli analyze: '%s' is not a 24- or 32-bit BMP file\n",
                     input.c_str());
        return 2;
    }

    CDocHost host;
    CLumetryDoc doc(host);
    doc.m_nZones = zones;
    doc.m_dMirrorRadius = diameter / 2.0;
    doc.m_dObstructionRadius = obstruction / 2.0;
    doc.AllocateZoneArrays(false);

    if (!doc.m_image.LoadBmp(input)) {
        std::fprintf(stderr, "zonalyze-cli analyze: '%s' is not a readable BMP file\n", input.c_str());
        return 2;
    }
    // The frame is handed out as a header pointer, so it lives in word-aligned storage.
    const std::vector<uint8_t> dib = doc.m_image.GetDib();
    if (dib.size() < kInfoHeaderSize) {
        std::fprintf(stderr, "zonalyze-cli analyze: '%s' holds no picture\n", input.c_str());
        return 2;
    }
    std::vector<uint32_t> frame((dib.size() + 3) / 4);
    std::memcpy(frame.data(), dib.data(), dib.size());
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(frame.data());

    doc.OnCollectSamples();
    for (int i = 0; i < kFramesPerSample; ++i) doc.OnNewFrame(header);
    if (!doc.m_bSampled) {
        std::fprintf(stderr, "zonalyze-cli analyze: '%s' could not be sampled\n", input.c_str());
        return 2;
    }
    doc.FindMirror();
    doc.ScanZones();

    std::printf("center %d %d radius %d brightness %d\n", doc.m_nCenterX, doc.m_nCenterY,
                doc.m_nRadiusPx, doc.m_nBrightness);
    for (int z = 0; z < doc.m_nZones; ++z) std::printf("zone %d %d\n", z, doc.m_pZoneDiff[z]);
    return 0;
}
