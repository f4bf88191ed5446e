// Each row kernel of each instruction set the processor runs, over the rows of a 1920 x 1080
// frame on one thread: Kernel/<kernel>/<set>, beside Memcpy/1920x1080 of ImagingBench. What the
// vector sets gain over the plain loops, and what a processor without AVX2 gets.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "imaging/RowKernels.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Rows follow each other without padding, so row y starts at byte y * 5760 of the 24-bit frame and
// at byte y * 7680 of the 32-bit one.
struct SRows {
    std::vector<uint8_t> frame24, frame32;
    std::vector<int> cells;
    std::vector<uint32_t> out;
    SRows()
        : frame24(static_cast<size_t>(kWidth) * kHeight * 3),
          frame32(static_cast<size_t>(kWidth) * kHeight * 4),
          cells(static_cast<size_t>(kWidth) * kHeight),
          out(static_cast<size_t>(kWidth) * kHeight) {
        for (size_t i = 0; i < frame24.size(); ++i) frame24[i] = static_cast<uint8_t>(i * 7 % 251);
        for (size_t i = 0; i < frame32.size(); ++i) frame32[i] = static_cast<uint8_t>(i * 5 % 251);
        // Values run from 0 to 3825, which is 5 * 765, the most that five frames can add up to in
        // a cell.
        for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<int>(i % 3826);
    }
};

SRows& Rows() {
    // Filled on the first call, which comes before the timed loop, and then shared by every
    // benchmark here, so what one leaves in cells the next one finds.
    static SRows rows;
    return rows;
}

using RowPass = std::function<void(const SRowKernels&, SRows&, int y)>;

// The benchmark keeps a copy of row but only the pointer k, so the kernel table must still exist
// when the benchmark runs.
void Register(const SRowKernels* k, const char* name, const RowPass& row) {
    benchmark::RegisterBenchmark(
        (std::string("Kernel/") + name + "/" + k->name).c_str(),
        [k, row](benchmark::State& state) {
            SRows& r = Rows();
            for (auto _ : state) {
                // One iteration covers all 1080 rows, so the time reported is that of a whole
                // frame.
                for (int y = 0; y < kHeight; ++y) row(*k, r, y);
                benchmark::ClobberMemory();
            }
        })
        ->Unit(benchmark::kMicrosecond);
}

// The initializer runs for its side effect of registering, during static initialization.
const bool kRegistered = [] {
    const size_t w = kWidth;
    for (const SRowKernels* k : SupportedRowKernels()) {
        Register(k, "StoreRow24", [w](const SRowKernels& k, SRows& r, int y) {
            int lo = 32767, hi = 0;
            k.storeRow24(r.cells.data() + y * w, r.frame24.data() + y * w * 3, kWidth, lo, hi);
            benchmark::DoNotOptimize(lo + hi);
        });
        Register(k, "AddRow24", [w](const SRowKernels& k, SRows& r, int y) {
            int lo = 32767, hi = 0;
            // Stored over and over: the sums stay where they are, the work is that of adding.
            k.addRow24(r.cells.data() + y * w, r.frame24.data() + y * w * 3, kWidth, lo, hi);
            // The frame's bytes are at most 250, so a pass adds up to 750 to a cell and hi needs
            // some 358,000 passes to get beyond 2^28 (268,435,456). Storing the row then starts
            // its sums again, well before an int overflows.
            if (hi > 1 << 28) k.storeRow24(r.cells.data() + y * w, r.frame24.data() + y * w * 3, kWidth, lo, hi);
            benchmark::DoNotOptimize(lo + hi);
        });
        Register(k, "AddRow32", [w](const SRowKernels& k, SRows& r, int y) {
            int lo = 32767, hi = 0;
            k.addRow32(r.cells.data() + y * w, r.frame32.data() + y * w * 4, kWidth, lo, hi);
            if (hi > 1 << 28) k.storeRow32(r.cells.data() + y * w, r.frame32.data() + y * w * 4, kWidth, lo, hi);
            benchmark::DoNotOptimize(lo + hi);
        });
        Register(k, "DecodeRow24", [w](const SRowKernels& k, SRows& r, int y) {
            k.decodeRow24(r.out.data() + y * w, r.frame24.data() + y * w * 3, kWidth, false);
        });
        Register(k, "DecodeRow32", [w](const SRowKernels& k, SRows& r, int y) {
            k.decodeRow32(r.out.data() + y * w, r.frame32.data() + y * w * 4, kWidth, false);
        });
        Register(k, "PaintRow", [w](const SRowKernels& k, SRows& r, int y) {
            // Both 20 and 3700 lie inside the 0 to 3825 that cells is first filled with, so fresh
            // cells fall below, between and above them.
            k.paintRow(r.out.data() + y * w, r.cells.data() + y * w, kWidth, 20, 3700, false);
        });
    }
    return true;
}();

}  // namespace
