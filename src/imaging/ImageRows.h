// The rows of the picture or of the sums, as the program reads them: row y counted from the top.
//
// Both buffers keep their rows in the order a frame DIB stores its own, the bottom row first, so
// that a pass walks the frame, the picture and the sums forwards through memory together. The
// processor's prefetcher follows rows walked forwards, not backwards: on the benchmarks' AMD
// machine adding a 1920 x 1080 frame took 0.57 ms in the frame's own row order and 0.97 ms
// with the frame read backwards, and walking all the buffers backwards was slower still.
#pragma once

#include <cstdint>

template <class T>
class CImageRows {
public:
    CImageRows() = default;
    // storage: height rows of width values, the bottom row first.
    CImageRows(T* storage, int width, int height)
        : m_pStorage(storage), m_nWidth(width), m_nHeight(height) {}
    template <class U>
    CImageRows(const CImageRows<U>& other)  // NOLINT: a writable view reads as well
        : m_pStorage(other.Storage()), m_nWidth(other.Width()), m_nHeight(other.Height()) {}

    explicit operator bool() const { return m_pStorage != nullptr; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

    // Row y from the top, 0 <= y < Height().
    T* Row(int64_t y) const { return m_pStorage + (m_nHeight - 1 - y) * m_nWidth; }
    T& At(int64_t x, int64_t y) const { return Row(y)[x]; }
    // The rows as stored, the bottom row first: Width() x Height() values.
    T* Storage() const { return m_pStorage; }

private:
    T* m_pStorage = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
};
