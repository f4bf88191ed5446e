// A decoded picture as the camera's frame: five frames averaged, the mirror found in them (the
// integer frame and the disc to a fraction of a pixel), its brightness, and every zone scanned
// the classic way and the precise way.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "doc/LumetryDoc.h"
#include "imaging/BmpDecoder.h"

namespace {

// Five frames are averaged and every zone circle sampled: 128 x 128 pixels keep an input quick
// while the disc, the rim and the zones still have room.
constexpr int64_t kMaxFuzzPixels = int64_t{1} << 14;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> frame;
    std::string error;
    if (!DecodeBmp(data, size, &frame, &error, kMaxFuzzPixels)) return 0;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(frame.data());
    const int w = header->biWidth, h = header->biHeight;

    CDocHost host;
    CLumetryDoc doc(host);
    doc.m_nZones = 1 + static_cast<int>(size % kMaxZones);
    doc.AllocateZoneArrays(false);
    doc.OnCollectSamples();
    for (int i = 0; i < kFramesPerSample; ++i) doc.OnNewFrame(header);
    Check(doc.m_bSampled, "five frames make a sample");
    doc.OnFindMirror();
    Check(doc.m_bMirrorFound, "the search always settles on a frame");
    Check(doc.m_nCenterX >= 0 && doc.m_nCenterX < w && doc.m_nCenterY >= 0 && doc.m_nCenterY < h,
          "the mirror's centre lies in the picture");
    Check(doc.m_nRadiusPx >= 0 && doc.m_nRadiusPx <= w + h, "the mirror's radius fits the picture");
    Check(doc.m_nBrightness >= 0 && doc.m_nBrightness <= 255, "the brightness is a grey level");
    const SSubpixelMirror& m = doc.m_precise.mirror;
    if (m.bValid)
        Check(std::isfinite(m.dCenterX) && std::isfinite(m.dCenterY) && m.dRadius > 0 && std::isfinite(m.dRadius),
              "the sub-pixel disc is a disc");
    doc.OnScanZones();
    for (int z = 0; z < doc.m_nZones; ++z)
        Check(doc.m_pZoneDiff[z] >= -255 && doc.m_pZoneDiff[z] <= 255, "a zone difference is between grey levels");
    doc.m_precise.diff.assign(static_cast<size_t>(doc.m_nZones) * static_cast<size_t>(doc.m_nRocSteps),
                              std::nan(""));
    doc.ScanPreciseZones(0);
    for (int z = 0; z < doc.m_nZones; ++z) {
        const double d = doc.m_precise.diff[static_cast<size_t>(z)];
        Check(std::isnan(d) || (d >= -255.0 && d <= 255.0), "a precise difference is between grey levels or none");
    }
    return 0;
}
