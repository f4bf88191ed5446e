// The mirror disc in the averaged image: its edges, its mean brightness, its zone differences.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "LumetryDoc.h"
#include "imaging/MirrorCircleFit.h"

namespace {

// The edge search smooths with the 5 x 5 kernel, whose weights reach two pixels out.
constexpr int kEdgeKernelHalf = 2;
// The scans stop this far short of the image border.
constexpr int kEdgeMargin = 4;

// Scans from the centre towards `last` in steps of `dir` (+1 or -1) and returns the outer
// position of the strongest step between neighbouring levels; the nearest wins a tie, and a
// flat or empty scan stays at the centre.
template <typename Level>
int ScanEdge(int centre, int last, int dir, Level level) {
    int64_t best = 0;
    int result = centre;
    int64_t prev = level(centre);
    for (int p = centre; dir > 0 ? p <= last : p >= last; p += dir) {
        const int64_t v = level(p);
        const int64_t d = (v - prev) * (v - prev);
        if (d > best) {
            best = d;
            result = p;
        }
        prev = v;
    }
    return result;
}

int SaturatingAdd(int a, int b) {
    const int64_t s = static_cast<int64_t>(a) + b;
    return static_cast<int>(std::clamp<int64_t>(s, INT_MIN, INT_MAX));
}

}  // namespace

void CLumetryDoc::FindMirror() {
    const CSize size = m_image.GetSize();
    const int w = size.cx;
    const int h = size.cy;
    const int x0 = w / 2;
    const int y0 = h / 2;

    auto alongRow = [&](int x) { return m_image.GetLevel(x, y0, kEdgeKernelHalf); };
    auto alongColumn = [&](int y) { return m_image.GetLevel(x0, y, kEdgeKernelHalf); };
    const int xR = ScanEdge(x0, w - kEdgeMargin, +1, alongRow);
    const int xL = ScanEdge(x0, kEdgeMargin, -1, alongRow);
    const int yD = ScanEdge(y0, h - kEdgeMargin, +1, alongColumn);
    const int yU = ScanEdge(y0, kEdgeMargin, -1, alongColumn);

    m_nCenterX = (xL + xR) / 2;
    m_nCenterY = (yU + yD) / 2;

    // The scans run through the image centre, so they cut the disc along chords; the distances
    // of their four rim points from the found centre still measure the radius.
    auto dist = [&](int x, int y) {
        return std::hypot(static_cast<double>(x - m_nCenterX), static_cast<double>(y - m_nCenterY));
    };
    const double mean = (dist(xR, y0) + dist(xL, y0) + dist(x0, yD) + dist(x0, yU)) / 4.0;
    m_nRadiusPx = static_cast<int>(mean);

    // Beside the integer frame, the same disc to a fraction of a pixel, traced from it.
    m_precise.mirror = SSubpixelMirror{};
    if (auto fit = FitMirrorCircle(m_image, m_nCenterX, m_nCenterY, m_nRadiusPx)) {
        m_precise.mirror = {true, fit->dCenterX, fit->dCenterY, fit->dRadius};
    }

    m_bMirrorFound = true;
    MeasureBrightness();
}

std::optional<int> CLumetryDoc::FrameBrightness(const BITMAPINFOHEADER* frame) const {
    if (!frame || (frame->biBitCount != 24 && frame->biBitCount != 32) ||
        frame->biCompression != BI_RGB || frame->biWidth <= 0 || frame->biHeight <= 0 ||
        m_nRadiusPx < 0)
        return std::nullopt;
    // A one-frame accumulator: the disc mean is per frame, so one frame reads on the same
    // scale as the sample of five.
    CIntensityBitmap one;
    one.ResetSums(frame);
    one.AddFrame(frame);
    if (!one.HasSums()) return std::nullopt;
    return one.DiscMean(m_nCenterX, m_nCenterY, m_nRadiusPx);
}

void CLumetryDoc::MeasureBrightness() {
    // The image counts only the part of the disc inside it, and gives 0 without frames.
    m_nBrightness = m_nRadiusPx < 0 ? 0 : m_image.DiscMean(m_nCenterX, m_nCenterY, m_nRadiusPx);
}

void CLumetryDoc::ScanZones() {
    if (!m_pZoneDiff) return;
    const int zones = std::clamp(m_nZones, 0, kMaxZones);
    for (int i = 0; i < zones; ++i) {
        m_pZoneDiff[i] = 0;
        // Without a positive mirror radius there is no scale from millimetres to pixels.
        if (!(m_dMirrorRadius > 0.0) || !m_pZoneRadius) continue;
        const double r = static_cast<double>(m_nRadiusPx) * m_pZoneRadius[i] / m_dMirrorRadius;
        if (!(r >= 0.0 && r < static_cast<double>(INT_MAX))) continue;
        m_pZoneDiff[i] = m_image.ZoneDifference(m_nCenterX, m_nCenterY, static_cast<int>(r), 0);
    }
}

void CLumetryDoc::OnFindMirror() {
    FindMirror();
    m_bShowFrame = true;
}

void CLumetryDoc::OnScanZones() {
    ScanZones();
    m_bShowGraph = true;
    m_bZonesScanned = true;
}

void CLumetryDoc::AdjustMirror(int dx, int dy, int dr) {
    m_nCenterX = SaturatingAdd(m_nCenterX, dx);
    m_nCenterY = SaturatingAdd(m_nCenterY, dy);
    m_nRadiusPx = std::max(0, SaturatingAdd(m_nRadiusPx, dr));
    // The user corrects the frame the program found: the sub-pixel frame takes the same
    // correction, and is given up where the integer one reaches a radius of 0.
    if (m_precise.mirror.bValid) {
        m_precise.mirror.dCenterX += dx;
        m_precise.mirror.dCenterY += dy;
        m_precise.mirror.dRadius += dr;
        if (!(m_precise.mirror.dRadius > 0) || m_nRadiusPx <= 0) m_precise.mirror = SSubpixelMirror{};
    }
    MeasureBrightness();
}
