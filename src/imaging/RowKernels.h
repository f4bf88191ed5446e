// The inner loops of the image passes, one stored row at a time, in each instruction set the
// processor offers. The set is picked once, on first use, from what the processor reports, so the
// program also runs on one without AVX2; every set gives exactly the results of the plain loops.
#pragma once

#include <cstdint>
#include <vector>

struct SRowKernels {
    const char* name;
    // Each pixel's blue + green + red (a 24-bit pixel is blue, green, red; a 32-bit one has a
    // fourth byte that carries nothing) added onto cells[0 .. width) or stored there; lo and hi
    // are lowered and raised to the extremes of the cells' new values.
    void (*addRow24)(int* cells, const uint8_t* row, int width, int& lo, int& hi);
    void (*addRow32)(int* cells, const uint8_t* row, int width, int& lo, int& hi);
    void (*storeRow24)(int* cells, const uint8_t* row, int width, int& lo, int& hi);
    void (*storeRow32)(int* cells, const uint8_t* row, int width, int& lo, int& hi);
    // A stored row as picture words 0x00RRGGBB.
    void (*decodeRow24)(uint32_t* out, const uint8_t* row, int width, bool stream);
    void (*decodeRow32)(uint32_t* out, const uint8_t* row, int width, bool stream);
    // Both at once, from one read of the row: its picture words into out as decodeRow24/32
    // writes them, and its sums onto (add) or into (store) cells as addRow/storeRow do.
    void (*showAddRow24)(uint32_t* out, int* cells, const uint8_t* row, int width, int& lo, int& hi,
                         bool stream);
    void (*showAddRow32)(uint32_t* out, int* cells, const uint8_t* row, int width, int& lo, int& hi,
                         bool stream);
    void (*showStoreRow24)(uint32_t* out, int* cells, const uint8_t* row, int width, int& lo,
                           int& hi, bool stream);
    void (*showStoreRow32)(uint32_t* out, int* cells, const uint8_t* row, int width, int& lo,
                           int& hi, bool stream);
    // Grey picture words v x 0x010101 with v = (c - floor) x 255 / range, truncated, where c is
    // the cell clamped to floor .. floor + range: the level of the sum, held to 0 .. 255.
    // range lies in 1 .. 65535 and floor + range does not overflow.
    void (*paintRow)(uint32_t* out, const int* cells, int width, int floor, int range, bool stream);
    // cells[0] + ... + cells[width - 1], exact in 64 bits.
    int64_t (*sumCells)(const int* cells, int width);
};

// The kernels that write picture words may stream them past the caches (`stream`; the AVX2 set
// does): worth it for a picture far larger than the caches, which is not read again before it
// has left them anyway, and a loss for one that stays in them. Passes stream from this size on:
// on the benchmarks' machine a five-frame sample took 29 ms instead of 38 at 3840 x 2160 with
// streaming, 8.3 ms instead of 6.3 at 1920 x 1080, and 2.2 ms instead of 0.8 at 640 x 480.
constexpr int64_t kMinStreamedPixels = int64_t{1} << 22;

// The fastest set this processor runs.
const SRowKernels& RowKernels();

// Every set this build carries that the processor runs, the plain loops first.
std::vector<const SRowKernels*> SupportedRowKernels();
