// The accumulator of per-pixel blue + green + red sums, the measurements taken from it, and the
// picture the view shows.
#include "IntensityBitmap.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "DibLayout.h"
#include "PumpHook.h"
#include "RowBands.h"
#include "RowKernels.h"

namespace {

// Kernels up to this half-size are cached as int weights: (2h + 1)^2 weights of at most 2h^2
// summing to (2h + 1)^2 x 2h x (2h - 1) / 3, which stays below 2^31 (1 437 004 800 at 128), and a
// weighted window of 32-bit sums stays below 2^63. Larger kernels are weighed on the fly.
constexpr int kMaxCachedHalfSize = 128;

// AddFrame starts its floor here rather than at the largest int, so a floor above it is never
// found; five frames of 765 at most stay far below it.
constexpr int kFloorStart = 32767;

uint64_t NextBitmapId() {
    static uint64_t last = 0;
    return ++last;
}

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One stored row of any depth the picture shows as picture words; indexed pixels look their
// colour up in the palette. The 24- and 32-bit rows are streamed past the caches with `stream`.
void DecodeRow(const SRowKernels& kernels, int bitCount, const std::array<uint32_t, 256>& palette,
               const uint8_t* p, int width, uint32_t* o, bool stream) {
    switch (bitCount) {
    case 32:
        kernels.decodeRow32(o, p, width, stream);
        break;
    case 24:
        kernels.decodeRow24(o, p, width, stream);
        break;
    case 16:
        // 5-5-5: blue in the low bits; each channel widened by repeating its top bits.
        for (int x = 0; x < width; ++x) {
            const uint32_t v = GetLE16(p + 2 * x);
            const uint32_t b = v & 31, g = (v >> 5) & 31, rr = (v >> 10) & 31;
            o[x] = (((rr << 3) | (rr >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) |
                   ((b << 3) | (b >> 2));
        }
        break;
    case 8:
        for (int x = 0; x < width; ++x) o[x] = palette[p[x]];
        break;
    case 4:
        // The high nibble is the left pixel.
        for (int x = 0; x < width; ++x) o[x] = palette[(p[x / 2] >> (x % 2 ? 0 : 4)) & 15];
        break;
    case 1:
        // The most significant bit is the left pixel.
        for (int x = 0; x < width; ++x) o[x] = palette[(p[x / 8] >> (7 - x % 8)) & 1];
        break;
    default:
        break;
    }
}

// Outline of (left, top) .. (right, bottom), right and bottom exclusive, as a one-pixel pen
// draws it; corners given in either order mean the same rectangle. Clipped to the picture.
void FrameRectClipped(const CImageRows<uint32_t>& bits, int64_t left, int64_t top,
                      int64_t right, int64_t bottom, uint32_t rgb) {
    if (!bits) return;
    const int width = bits.Width(), height = bits.Height();
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (left == right || top == bottom) return;
    const int64_t lastX = right - 1, lastY = bottom - 1;
    const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(lastX, width - 1);
    const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(lastY, height - 1);
    auto row = [&](int64_t y) {
        if (y < 0 || y >= height) return;
        for (int64_t x = x0; x <= x1; ++x) bits.At(x, y) = rgb;
    };
    auto column = [&](int64_t x) {
        if (x < 0 || x >= width) return;
        for (int64_t y = y0; y <= y1; ++y) bits.At(x, y) = rgb;
    };
    row(top);
    row(lastY);
    column(left);
    column(lastX);
}

// Integer square root, truncated: the chord half-width of a disc row.
int64_t ISqrt(int64_t m) {
    if (m <= 0) return 0;
    auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(m)));
    while (r > 0 && r * r > m) --r;
    while ((r + 1) * (r + 1) <= m) ++r;
    return r;
}

// Frames the accumulator takes: uncompressed, bottom-up, 24 or 32 bits per pixel.
std::optional<SDibLayout> AnalysableLayout(const BITMAPINFOHEADER* frame) {
    if (!frame) return std::nullopt;
    auto layout = DescribeDib(*frame);
    if (!layout || (layout->bitCount != 24 && layout->bitCount != 32)) return std::nullopt;
    return layout;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CPictureLock

CPictureLock::CPictureLock(CIntensityBitmap* owner) : m_pOwner(owner) {
    owner->FinishRefill();
    ++owner->m_nLocks;
    if (!owner->m_picture.empty()) {
        m_rows = {owner->m_picture.data(), owner->m_nPicWidth, owner->m_nPicHeight};
    }
}

CPictureLock::CPictureLock(CPictureLock&& other) noexcept
    : m_pOwner(std::exchange(other.m_pOwner, nullptr)),
      m_rows(std::exchange(other.m_rows, {})) {}

CPictureLock::~CPictureLock() {
    if (m_pOwner) --m_pOwner->m_nLocks;
}

void CPictureLock::SetPixel(int x, int y, uint32_t rgb) {
    if (!m_rows || x < 0 || y < 0 || x >= m_rows.Width() || y >= m_rows.Height()) return;
    m_rows.At(x, y) = rgb;
}

void CPictureLock::FrameRect(int left, int top, int right, int bottom, uint32_t rgb) {
    FrameRectClipped(m_rows, left, top, right, bottom, rgb);
}

// ---------------------------------------------------------------------------------------------
// Construction

CIntensityBitmap::CIntensityBitmap() = default;
CIntensityBitmap::~CIntensityBitmap() = default;

CPictureLock CIntensityBitmap::GetMemoryDC() { return CPictureLock(this); }

CSize CIntensityBitmap::GetSize() const {
    if (HasBitmap()) return {m_nPicWidth, m_nPicHeight};
    if (HasSums()) return {m_nWidth, m_nHeight};
    return {};
}

// ---------------------------------------------------------------------------------------------
// Accumulator

void CIntensityBitmap::ResetSums(const BITMAPINFOHEADER* frame) {
    // Only the size of the frame matters here; its pixels are not read.
    if (!frame || frame->biWidth <= 0 || frame->biHeight <= 0) return;
    const int64_t cells = static_cast<int64_t>(frame->biWidth) * frame->biHeight;
    if (cells > kMaxPixels) return;

    // The same number of cells keeps the buffer, whatever the shape. Either way its rows are only
    // marked as zero, and the next frame stores into them.
    if (m_pSums.size() != static_cast<size_t>(cells)) {
        // Not zeroed (no row is valid), but backed with memory here, between calls of the hook,
        // before the old sums make way: no pass waits on the first touch of its pages.
        CImageBuffer<int> fresh;
        try {
            fresh = CImageBuffer<int>(static_cast<size_t>(cells));
        } catch (const std::bad_alloc&) {
        }
        fresh.FaultIn();
        // No accumulator rather than one of the wrong size.
        m_pSums.swap(fresh);
        m_nCells = static_cast<int>(m_pSums.size());
    }
    // An AddFrame pass interrupted by the message hook sees this and abandons its frame.
    ++m_nSumsGeneration;
    m_nWidth = frame->biWidth;
    m_nHeight = frame->biHeight;
    m_nValidRows = 0;
    m_nFrames = 0;
    m_nMin = 0;
    m_nMax = 255;
}

void CIntensityBitmap::ClearStaleRows() const {
    if (m_pSums.empty() || m_nValidRows >= m_nHeight) return;
    std::fill(m_pSums.begin() + m_nValidRows * m_nWidth, m_pSums.end(), 0);
    m_nValidRows = m_nHeight;
}

CImageRows<const int> CIntensityBitmap::SumRows() const {
    ClearStaleRows();
    if (m_pSums.empty()) return {};
    return {m_pSums.data(), m_nWidth, m_nHeight};
}

void CIntensityBitmap::AddFrame(const BITMAPINFOHEADER* frame) { AddFrameRows(frame, false); }

void CIntensityBitmap::ShowAndAddFrame(const BITMAPINFOHEADER* frame) {
    // The one walk needs what SetFromDib would refill in place and sums AddFrame would add to.
    const auto layout = AnalysableLayout(frame);
    const bool inPlace = layout && frame->biCompression == BI_RGB && !IsLocked() && HasBitmap() &&
                         layout->width == m_nPicWidth && layout->height == m_nPicHeight &&
                         HasSums() && layout->width == m_nWidth && layout->height == m_nHeight;
    if (!inPlace) {
        SetFromDib(frame);
        AddFrame(frame);
        return;
    }
    AddFrameRows(frame, true);
}

void CIntensityBitmap::AddFrameRows(const BITMAPINFOHEADER* frame, bool show) {
    const auto layout = AnalysableLayout(frame);
    if (!layout) return;
    // A frame of another shape is never mixed in. The shape is compared, not only the number of
    // cells: a 240 x 320 frame laid onto 320 x 240 sums would add pixels to the wrong places.
    if (!HasSums() || layout->width != m_nWidth || layout->height != m_nHeight) {
        ResetSums(frame);
        if (!HasSums() || layout->width != m_nWidth || layout->height != m_nHeight) return;
    }
    const uint64_t generation = m_nSumsGeneration;
    // Showing, the picture's rows from m_nRefilledRows on are still to be refilled: whatever
    // reads, draws or replaces the picture from a handler finishes that first (FinishRefill),
    // so it finds the frame shown whole, as after SetFromDib, and the pass leaves those rows be.
    if (show) {
        m_pRefillFrame = frame;
        m_nRefilledRows = 0;
    }
    m_nMin = kFloorStart;
    m_nMax = 0;
    PumpPendingMessages();
    if (m_nSumsGeneration != generation) {  // restarted meanwhile; this frame is void
        FinishRefill();
        return;
    }
    if (!m_pRefillFrame) show = false;

    const auto* rows = reinterpret_cast<const uint8_t*>(frame) + layout->bitsOffset;
    const int width = layout->width;
    const int64_t height = layout->height;
    const int64_t stride = layout->stride;
    const SRowKernels& kernels = RowKernels();
    const auto addRow = layout->bitCount == 24 ? kernels.addRow24 : kernels.addRow32;
    const auto storeRow = layout->bitCount == 24 ? kernels.storeRow24 : kernels.storeRow32;
    const auto showAddRow = layout->bitCount == 24 ? kernels.showAddRow24 : kernels.showAddRow32;
    const auto showStoreRow =
        layout->bitCount == 24 ? kernels.showStoreRow24 : kernels.showStoreRow32;
    uint32_t* picture = show ? m_picture.data() : nullptr;
    const bool stream = static_cast<int64_t>(width) * height >= kMinStreamedPixels;
    // Rows from the valid ones' end on count as zero: the frame's sums are stored there. A
    // handler run between slices may have added a frame of its own, so this is read again then.
    int64_t valid = m_nValidRows;
    int* sums = m_pSums.data();
    // Sums and bounds do not depend on the order of the rows, nor on how they are shared out:
    // each thread keeps bounds of its own, combined after.
    std::array<int, kMaxRowBands> slotLo, slotHi;
    slotLo.fill(kFloorStart);
    slotHi.fill(0);
    // Stored row r of the frame goes to stored row r of the sums and the picture, which keep the
    // frame's order: every buffer is walked forwards.
    auto addRows = [&](int slot, int64_t r0, int64_t r1) {
        int l = slotLo[static_cast<size_t>(slot)], h = slotHi[static_cast<size_t>(slot)];
        for (int64_t r = r0; r < r1; ++r) {
            const uint8_t* row = rows + r * stride;
            if (picture) {
                (r < valid ? showAddRow : showStoreRow)(picture + r * width, sums + r * width, row,
                                                        width, l, h, stream);
            } else {
                (r < valid ? addRow : storeRow)(sums + r * width, row, width, l, h);
            }
        }
        slotLo[static_cast<size_t>(slot)] = l;
        slotHi[static_cast<size_t>(slot)] = h;
    };
    auto publishBounds = [&] {
        m_nMin = *std::min_element(slotLo.begin(), slotLo.end());
        m_nMax = *std::max_element(slotHi.begin(), slotHi.end());
    };
    // Between slices the hook runs with no row in progress. Its handlers see the rows done so
    // far as valid and the bounds of that part; one that restarts the sums (or frees them, with
    // a frame of another size) ends this pass.
    auto pump = [&](int64_t done) {
        m_nValidRows = std::max(valid, done);
        if (picture) m_nRefilledRows = done;
        publishBounds();
        PumpPendingMessages();
        if (m_nSumsGeneration != generation) return false;
        valid = m_nValidRows;
        sums = m_pSums.data();
        if (!m_pRefillFrame) picture = nullptr;
        return true;
    };
    RunRowBands(width, 0, height, addRows, pump, PumpInterval());
    if (m_nSumsGeneration != generation) {
        FinishRefill();
        return;
    }
    m_pRefillFrame = nullptr;
    m_nValidRows = height;
    publishBounds();
    ++m_nFrames;
}

// ---------------------------------------------------------------------------------------------
// Measurements

int CIntensityBitmap::Normalize(int64_t a) const {
    const int64_t range = static_cast<int64_t>(m_nMax) - m_nMin;
    // A uniform accumulator (black frames, say) has no contrast to stretch: level 0.
    if (range == 0) return 0;
    const int64_t level = (a - m_nMin) * 255 / range;
    return static_cast<int>(std::clamp<int64_t>(level, INT_MIN, INT_MAX));
}

int64_t CIntensityBitmap::KernelMean(int64_t x, int64_t y, int h) {
    const int64_t x0 = std::max<int64_t>(x - h, 0), x1 = std::min<int64_t>(x + h, m_nWidth - 1);
    // Rows above the valid ones (stored from m_nValidRows on) are zero and add nothing.
    const int64_t y0 = std::max<int64_t>({y - h, 0, m_nHeight - m_nValidRows});
    const int64_t y1 = std::min<int64_t>(y + h, m_nHeight - 1);
    const int* sums = m_pSums.data();
    const int64_t side = 2 * static_cast<int64_t>(h) + 1;

    if (h <= kMaxCachedHalfSize) {
        const int cells = static_cast<int>(side * side);
        if (!m_pKernel.empty() && m_nKernelCells != cells) {
            m_pKernel.clear();
            m_nKernelCells = 0;
        }
        if (m_pKernel.empty()) {
            try {
                m_pKernel.resize(static_cast<size_t>(cells));
            } catch (const std::bad_alloc&) {
                return 0;
            }
            const int hh = 2 * h * h;
            int64_t total = 0;
            for (int j = -h; j <= h; ++j) {
                for (int i = -h; i <= h; ++i) {
                    const int w = hh - i * i - j * j;
                    m_pKernel[static_cast<size_t>((j + h) * side + (i + h))] = w;
                    total += w;
                }
            }
            m_nKernelCells = cells;
            m_nKernelSum = static_cast<int>(total);  // (2h + 1)^2 x 2h x (2h - 1) / 3
        }
        // The divisor stays the weight of the whole kernel where the window is clipped, so
        // levels within h pixels of the border come out lower.
        int64_t total = 0;
        for (int64_t yy = y0; yy <= y1; ++yy) {
            const int* weight = m_pKernel.data() + (yy - y + h) * side + (x0 - x + h);
            const int* cell = sums + StoredSumRow(yy) * m_nWidth;
            for (int64_t xx = x0; xx <= x1; ++xx) {
                total += static_cast<int64_t>(weight[xx - x0]) * cell[xx];
            }
        }
        return total / m_nKernelSum;
    }

    // A kernel wider than any sensible smoothing: its weights and sums exceed 64 bits, so it is
    // weighed in extended precision (integer weights up to 2^63 are exact there).
    const int64_t hh = 2 * static_cast<int64_t>(h) * h;
    long double total = 0;
    for (int64_t yy = y0; yy <= y1; ++yy) {
        const int64_t j = yy - y;
        const int* cell = sums + StoredSumRow(yy) * m_nWidth;
        for (int64_t xx = x0; xx <= x1; ++xx) {
            const int64_t i = xx - x;
            total += static_cast<long double>(hh - i * i - j * j) * cell[xx];
        }
    }
    const long double hd = h;
    const long double kernelSum = (2 * hd + 1) * (2 * hd + 1) * 2 * hd * (2 * hd - 1) / 3;
    return static_cast<int64_t>(total / kernelSum);
}

int CIntensityBitmap::LevelAt(int64_t x, int64_t y, int h) {
    if (!HasSums()) return 0;
    if (h <= 0) {
        // A single pixel outside the image has no brightness of its own.
        if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return 0;
        const int64_t r = StoredSumRow(y);
        return Normalize(r < m_nValidRows ? m_pSums.data()[r * m_nWidth + x] : 0);
    }
    return Normalize(KernelMean(x, y, h));
}

int CIntensityBitmap::GetLevel(int x, int y, int h) { return LevelAt(x, y, h); }

int CIntensityBitmap::ZoneDifference(int x, int y, int r, int h) {
    if (r <= 0 || !HasSums()) return 0;
    // One degree as 3.14159 / 180; the offsets are truncated toward zero, so a radius of 1
    // (cos 1 degree < 1) samples the centre only.
    struct Offset { double c, s; };
    static const auto offsets = [] {
        std::array<Offset, 45> o{};
        for (int i = 1; i <= 45; ++i) {
            const double theta = i * (3.14159 / 180.0);
            o[i - 1] = {std::cos(theta), std::sin(theta)};
        }
        return o;
    }();
    int64_t total = 0;
    for (const Offset& o : offsets) {
        const auto dx = static_cast<int64_t>(r * o.c);
        const auto dy = static_cast<int64_t>(r * o.s);
        total += static_cast<int64_t>(LevelAt(x + dx, y - dy, h)) + LevelAt(x + dx, y + dy, h) -
                 LevelAt(x - dx, y + dy, h) - LevelAt(x - dx, y - dy, h);
    }
    return static_cast<int>(total / 90);
}

int CIntensityBitmap::DiscMean(int x, int y, int n) const {
    if (!HasSums() || m_nFrames <= 0 || n < 0) return 0;
    // Only the rows and columns of the disc inside the image count, in the sum and in the
    // pixel count alike, so a disc reaching past the border gives the mean of its inner part.
    const int64_t iFirst = std::max<int64_t>(-static_cast<int64_t>(n), -static_cast<int64_t>(y));
    const int64_t iLast = std::min<int64_t>(n, static_cast<int64_t>(m_nHeight) - 1 - y);
    const int64_t nn = static_cast<int64_t>(n) * n;
    const int* sums = m_pSums.data();
    const auto sumCells = RowKernels().sumCells;
    // Integer totals: however the rows are shared out, the sum comes out the same. The disc's
    // rows are taken bottom row first, k counting up from its lowest row, so that the sums are
    // read forwards through memory.
    std::array<int64_t, kMaxRowBands> slotTotal{}, slotCount{};
    auto sumRows = [&](int slot, int64_t k0, int64_t k1) {
        int64_t total = 0, count = 0;
        for (int64_t k = k0; k < k1; ++k) {
            const int64_t i = iLast - k;
            const int64_t e = ISqrt(nn - i * i);
            const int64_t x0 = std::max<int64_t>(static_cast<int64_t>(x) - e, 0);
            const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + e, m_nWidth - 1);
            if (x0 > x1) continue;
            count += x1 - x0 + 1;
            const int64_t r = StoredSumRow(y + i);
            if (r >= m_nValidRows) continue;  // a row of zeros
            total += sumCells(sums + r * m_nWidth + x0, static_cast<int>(x1 - x0 + 1));
        }
        slotTotal[static_cast<size_t>(slot)] += total;
        slotCount[static_cast<size_t>(slot)] += count;
    };
    // A small disc is summed on the calling thread, however large the image.
    RunRowBands(std::min<int64_t>(2 * static_cast<int64_t>(n) + 1, m_nWidth), 0,
                iLast - iFirst + 1, sumRows);
    int64_t total = 0, count = 0;
    for (size_t k = 0; k < slotTotal.size(); ++k) {
        total += slotTotal[k];
        count += slotCount[k];
    }
    if (count == 0) return 0;
    return static_cast<int>((total / count) / m_nFrames / 3);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CIntensityBitmap::RenderLevels() {
    if (!HasBitmap() || !HasSums()) return;
    ClearStaleRows();
    CPictureLock lock = GetMemoryDC();
    const int width = std::min(m_nWidth, lock.Width());
    const int64_t height = std::min(m_nHeight, lock.Height());
    // A level is packed into the picture clamped to 0..255. Levels of single pixels lie in that
    // range once a pass is complete, but a byte cast would turn 256 into black and -1 into white.
    auto grey = [this](int64_t sum) {
        const auto v = static_cast<uint32_t>(std::clamp(Normalize(sum), 0, 255));
        return v * 0x010101u;
    };
    const CImageRows<const int> sums(m_pSums.data(), m_nWidth, m_nHeight);
    const CImageRows<uint32_t> bits = lock.Rows();
    const int64_t range = static_cast<int64_t>(m_nMax) - m_nMin;
    // Row y of the picture shows row y of the sums; where the two differ in height the top rows
    // pair up. The rows are taken bottom row first (k counting up from the lowest), walking both
    // forwards through memory.
    if (range > 0 && range <= 65535) {
        // The sums of a sample lie a few thousand values apart, and the row kernel's division
        // is exact in that span.
        const SRowKernels& kernels = RowKernels();
        const int floor = m_nMin;
        const bool stream = static_cast<int64_t>(width) * height >= kMinStreamedPixels;
        RunRowBands(width, 0, height, [&](int, int64_t k0, int64_t k1) {
            for (int64_t k = k0; k < k1; ++k) {
                kernels.paintRow(bits.Row(height - 1 - k), sums.Row(height - 1 - k), width, floor,
                                 static_cast<int>(range), stream);
            }
        });
        return;
    }
    RunRowBands(width, 0, height, [&](int, int64_t k0, int64_t k1) {
        for (int64_t k = k0; k < k1; ++k) {
            const int* cell = sums.Row(height - 1 - k);
            uint32_t* out = bits.Row(height - 1 - k);
            for (int x = 0; x < width; ++x) out[x] = grey(cell[x]);
        }
    });
}

void CIntensityBitmap::DrawSquare(int x, int y, int halfSide) {
    if (!HasBitmap()) return;
    CPictureLock lock = GetMemoryDC();
    const int64_t s = halfSide;
    FrameRectClipped(lock.Rows(), x - s, y - s, x + s, y + s, 0x00FFFFFFu);
}

// ---------------------------------------------------------------------------------------------
// Picture

void CIntensityBitmap::DecodeDib(const BITMAPINFOHEADER& header, const uint8_t* table,
                                 const uint8_t* bits, uint32_t* out) {
    const auto layout = DescribeDib(header);
    if (!layout) return;
    const int width = layout->width;
    const int64_t height = layout->height;

    // Indexed pixels look their colour up in RGBQUAD entries (blue, green, red, reserved); an
    // index past the table's end shows black.
    std::array<uint32_t, 256> palette{};
    if (layout->bitCount <= 8) {
        const int64_t n = std::min<int64_t>(layout->tableEntries, 256);
        for (int64_t i = 0; i < n; ++i) palette[static_cast<size_t>(i)] = Load32(table + 4 * i) & 0xFFFFFF;
    }
    const SRowKernels& kernels = RowKernels();
    // A picture far larger than the caches is not read again before it has left them.
    const bool stream = static_cast<int64_t>(width) * height >= kMinStreamedPixels;
    RunRowBands(width, 0, height, [&](int, int64_t r0, int64_t r1) {
        for (int64_t r = r0; r < r1; ++r) {
            // The picture keeps the DIB's order, the bottom row first.
            DecodeRow(kernels, layout->bitCount, palette, bits + r * layout->stride, width,
                      out + r * width, stream);
        }
    });
}

bool CIntensityBitmap::MakePicture(const BITMAPINFOHEADER& header, const uint8_t* table,
                                   const uint8_t* bits) {
    const auto layout = DescribeDib(header);
    if (!layout) return false;
    CImageBuffer<uint32_t> fresh;
    try {
        fresh = CImageBuffer<uint32_t>(static_cast<size_t>(layout->width) *
                                       static_cast<size_t>(layout->height));
    } catch (const std::bad_alloc&) {
        return false;  // the old picture stays
    }
    // Backed with memory between calls of the hook, so the decoding pass does not wait on the
    // first touch of its pages. Handlers meanwhile find the old picture, still whole.
    fresh.FaultIn();
    DecodeDib(header, table, bits, fresh.data());
    m_picture.swap(fresh);
    m_nPicWidth = layout->width;
    m_nPicHeight = layout->height;
    m_nBitmapId = NextBitmapId();
    return true;
}

void CIntensityBitmap::FinishRefill() const {
    if (!m_pRefillFrame) return;
    const BITMAPINFOHEADER& frame = *m_pRefillFrame;
    m_pRefillFrame = nullptr;
    const auto layout = DescribeDib(frame);
    if (!layout || m_picture.empty()) return;
    const auto* rows = reinterpret_cast<const uint8_t*>(&frame) + layout->bitsOffset;
    const int width = layout->width;
    const int64_t height = layout->height;
    const SRowKernels& kernels = RowKernels();
    const auto decodeRow = layout->bitCount == 24 ? kernels.decodeRow24 : kernels.decodeRow32;
    uint32_t* picture = m_picture.data();
    const bool stream = static_cast<int64_t>(width) * height >= kMinStreamedPixels;
    RunRowBands(width, m_nRefilledRows, height, [&](int, int64_t r0, int64_t r1) {
        for (int64_t r = r0; r < r1; ++r) {
            decodeRow(picture + r * width, rows + r * layout->stride, width, stream);
        }
    });
}

CImageRows<const uint32_t> CIntensityBitmap::PictureRows() const {
    FinishRefill();
    if (m_picture.empty()) return {};
    return {m_picture.data(), m_nPicWidth, m_nPicHeight};
}

bool CIntensityBitmap::SetFromDib(const BITMAPINFOHEADER* dib) {
    FinishRefill();
    if (!dib || IsLocked() || dib->biCompression != BI_RGB) return false;
    const auto layout = DescribeDib(*dib);
    if (!layout) return false;
    const auto* base = reinterpret_cast<const uint8_t*>(dib);
    const uint8_t* table = base + layout->tableOffset;
    const uint8_t* bits = base + layout->bitsOffset;
    // Every frame of an unchanged size refills the same picture.
    if (HasBitmap() && layout->width == m_nPicWidth && layout->height == m_nPicHeight) {
        DecodeDib(*dib, table, bits, m_picture.data());
        return true;
    }
    return MakePicture(*dib, table, bits);
}
