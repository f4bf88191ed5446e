// The image passes of a tick and the mirror measurements against two references in the same
// run: <Pass>/<W>x<H>/one-thread and <Pass>/<W>x<H>/pool beside Memcpy/<W>x<H> (a plain copy of
// the frame's bytes) and Triad/<W>x<H>/<F>B/<threading> (a = b + s c over arrays as large as the
// pass's buffers), 24-bit frames as the cameras deliver them (the 32-bit layout as <Pass>32).
// Read the wall time ("Time", real_time): the pool's helpers work while the calling thread waits.
//
// Each pass states the bytes it must move per pixel (counter bytes_per_pixel: every byte of its
// buffers read or written once; a store to a line not in the cache makes the processor read it
// first as well, which is not counted) and the bytes its buffers hold per pixel
// (footprint_per_pixel), which picks the triad it is held against. The triad moves three
// arrays' bytes, two read and one written, over a footprint of the same size: its speed is what
// this machine's caches and memory give a loop that does nothing but stream, whatever memcpy's
// thresholds in the C library do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "doc/LumetryDoc.h"
#include "imaging/CpuFeatures.h"
#include "imaging/ImageBuffer.h"
#include "imaging/IntensityBitmap.h"
#include "imaging/RowBands.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZONALYZE_BENCH_AVX2 1
#endif

namespace {

using PassBody = std::function<void(benchmark::State&, const CTestFrame&)>;

void SetBytes(benchmark::State& state, const CTestFrame& f, int bytesPerPixel,
              int footprintPerPixel) {
    const int64_t pixels = int64_t{f.Header()->biWidth} * f.Header()->biHeight;
    state.counters["bytes_per_pixel"] = bytesPerPixel;
    state.counters["footprint_per_pixel"] = footprintPerPixel;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pixels * bytesPerPixel);
}

int FrameBytes(const CTestFrame& f) { return f.Header()->biBitCount / 8; }

// The reference of the last round: copying the frame's bytes once, as fast as the C library
// copies.
void Memcpy(benchmark::State& state, const CTestFrame& f) {
    std::vector<uint8_t> copy(f.Size());
    for (auto _ : state) {
        std::memcpy(copy.data(), f.Header(), f.Size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, f, 2 * FrameBytes(f), 2 * FrameBytes(f));
}

// Showing the frame: the picture refilled, as every online tick does. The frame read, the
// picture written.
void SetFromDib(benchmark::State& state, const CTestFrame& f) {
    CIntensityBitmap image;
    image.SetFromDib(f.Header());
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.SetFromDib(f.Header()));
        benchmark::ClobberMemory();
    }
    SetBytes(state, f, FrameBytes(f) + 4, FrameBytes(f) + 4);
}

// Adds the frame over and over with `add`, as a sample's ticks do; the sums restart now and then,
// outside the time, so that they stay far from overflow (765 a frame).
template <class Add>
void AddRepeatedly(benchmark::State& state, CIntensityBitmap& image, const CTestFrame& f, Add add) {
    image.AddFrame(f.Header());
    for (auto _ : state) {
        if (image.m_nFrames == 100000) {
            state.PauseTiming();
            image.ResetSums(f.Header());
            image.AddFrame(f.Header());
            state.ResumeTiming();
        }
        add();
        benchmark::ClobberMemory();
    }
}

// Adding the frame onto the sums: the frame read, the sums read and written.
void AddFrame(benchmark::State& state, const CTestFrame& f) {
    CIntensityBitmap image;
    AddRepeatedly(state, image, f, [&] { image.AddFrame(f.Header()); });
    SetBytes(state, f, FrameBytes(f) + 8, FrameBytes(f) + 4);
}

// A sampling tick's frame: shown and added in one walk. The frame read, the picture written,
// the sums read and written.
void ShowAndAdd(benchmark::State& state, const CTestFrame& f) {
    CIntensityBitmap image;
    image.SetFromDib(f.Header());
    AddRepeatedly(state, image, f, [&] { image.ShowAndAddFrame(f.Header()); });
    SetBytes(state, f, FrameBytes(f) + 12, FrameBytes(f) + 8);
}

void Accumulate(CIntensityBitmap& image, const CTestFrame& f) {
    image.SetFromDib(f.Header());
    image.ResetSums(f.Header());
    for (int i = 0; i < kFramesPerSample; ++i) image.AddFrame(f.Header());
}

// The grey image: the sums read, the picture written.
void RenderLevels(benchmark::State& state, const CTestFrame& f) {
    CIntensityBitmap image;
    Accumulate(image, f);
    for (auto _ : state) {
        image.RenderLevels();
        benchmark::DoNotOptimize(image.PictureRows().Storage());
        benchmark::ClobberMemory();
    }
    SetBytes(state, f, 8, 8);
}

// One whole sample as the acquisition cycle takes it: five frames shown and added, the grey
// image rendered and the brightness inside the disc measured.
void Sample(benchmark::State& state, const CTestFrame& f) {
    const int w = f.Header()->biWidth, h = f.Header()->biHeight;
    CIntensityBitmap image;
    image.SetFromDib(f.Header());
    for (auto _ : state) {
        image.ResetSums(f.Header());
        for (int i = 0; i < kFramesPerSample; ++i) image.ShowAndAddFrame(f.Header());
        image.RenderLevels();
        benchmark::DoNotOptimize(image.DiscMean(w / 2, h / 2, std::min(w, h) * 2 / 5));
        benchmark::ClobberMemory();
    }
}

void FindMirror(benchmark::State& state, const CTestFrame& f) {
    CDocHost host;
    CLumetryDoc doc(host);
    Accumulate(doc.m_image, f);
    doc.m_image.RenderLevels();
    for (auto _ : state) {
        doc.FindMirror();
        benchmark::DoNotOptimize(doc.m_nRadiusPx);
    }
    state.counters["radius"] = doc.m_nRadiusPx;
}

void ScanZones(benchmark::State& state, const CTestFrame& f) {
    CDocHost host;
    CLumetryDoc doc(host);
    Accumulate(doc.m_image, f);
    doc.m_image.RenderLevels();
    doc.FindMirror();
    for (auto _ : state) {
        doc.ScanZones();
        benchmark::DoNotOptimize(doc.m_pZoneDiff.get());
        benchmark::ClobberMemory();
    }
    state.counters["zones"] = doc.m_nZones;
}

// ---------------------------------------------------------------------------------------------
// The triad: a[i] = b[i] + s c[i] in single precision, eight at a time where the processor has
// AVX2 (as the row kernels are), over three arrays in the image buffers' own storage.

#ifdef ZONALYZE_BENCH_AVX2
__attribute__((target("avx2"))) void TriadAvx2(float* a, const float* b, const float* c,
                                               float s, int64_t i0, int64_t i1) {
    const __m256 sv = _mm256_set1_ps(s);
    int64_t i = i0;
    for (; i + 8 <= i1; i += 8) {
        _mm256_storeu_ps(a + i, _mm256_add_ps(_mm256_loadu_ps(b + i),
                                              _mm256_mul_ps(sv, _mm256_loadu_ps(c + i))));
    }
    for (; i < i1; ++i) a[i] = b[i] + s * c[i];
}
#endif

void TriadPlain(float* a, const float* b, const float* c, float s, int64_t i0, int64_t i1) {
    for (int64_t i = i0; i < i1; ++i) a[i] = b[i] + s * c[i];
}

void Triad(benchmark::State& state, int64_t pixels, int footprintPerPixel) {
    // Three arrays that together hold as many bytes as the pass's buffers.
    const auto n = static_cast<size_t>(pixels * footprintPerPixel / 12);
    CImageBuffer<float> a(n), b(n), c(n);
    for (size_t i = 0; i < n; ++i) {
        a.data()[i] = 0;
        b.data()[i] = static_cast<float>(i % 97);
        c.data()[i] = static_cast<float>(i % 89);
    }
    auto triad = TriadPlain;
#ifdef ZONALYZE_BENCH_AVX2
    if (CpuHasAvx2()) triad = TriadAvx2;
#endif
    // Shared out as the passes are: rows of about a frame row's bytes.
    const int64_t rowFloats = 1024;
    const int64_t rows = static_cast<int64_t>(n) / rowFloats;
    for (auto _ : state) {
        RunRowBands(rowFloats, 0, rows, [&](int, int64_t r0, int64_t r1) {
            triad(a.data(), b.data(), c.data(), 0.5f, r0 * rowFloats, r1 * rowFloats);
        });
        benchmark::ClobberMemory();
    }
    const int64_t moved = 3 * rows * rowFloats * 4;
    state.counters["bytes_per_pixel"] = static_cast<double>(moved) / static_cast<double>(pixels);
    state.counters["footprint_per_pixel"] = footprintPerPixel;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * moved);
}

void Register(const std::string& name, int width, int height, int bitCount, int threads,
              const PassBody& body, benchmark::TimeUnit unit) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [=](benchmark::State& state) {
                                     CBenchThreads setting(threads);
                                     body(state, FrameOf(width, height, bitCount));
                                 })
        ->Unit(unit);
}

const bool kRegistered = [] {
    struct SPass {
        const char* name;
        PassBody body;
        int bitCount;
        benchmark::TimeUnit unit;
    };
    const SPass passes[] = {
        {"SetFromDib", SetFromDib, 24, benchmark::kMicrosecond},
        {"AddFrame", AddFrame, 24, benchmark::kMicrosecond},
        {"ShowAndAdd", ShowAndAdd, 24, benchmark::kMicrosecond},
        {"RenderLevels", RenderLevels, 24, benchmark::kMicrosecond},
        {"FindMirror", FindMirror, 24, benchmark::kMicrosecond},
        {"ScanZones", ScanZones, 24, benchmark::kMicrosecond},
        {"Sample", Sample, 24, benchmark::kMillisecond},
        {"SetFromDib32", SetFromDib, 32, benchmark::kMicrosecond},
        {"AddFrame32", AddFrame, 32, benchmark::kMicrosecond},
    };
    // The footprints of the passes above, in bytes per pixel: a 24-bit frame and one 32-bit
    // buffer (7), a 32-bit frame or a 24-bit memcpy's two copies and one more (8, 6), a frame
    // and two buffers (11).
    const int footprints[] = {6, 7, 8, 11};
    for (const SFrameSize& size : kFrameSizes) {
        Register("Memcpy/" + size.Name(), size.width, size.height, 24, 0, Memcpy,
                 benchmark::kMicrosecond);
        Register("Memcpy32/" + size.Name(), size.width, size.height, 32, 0, Memcpy,
                 benchmark::kMicrosecond);
        for (const SThreading& t : kThreadings) {
            for (int footprint : footprints) {
                const int64_t pixels = int64_t{size.width} * size.height;
                const int threads = t.threads;
                benchmark::RegisterBenchmark(
                    ("Triad/" + size.Name() + "/" + std::to_string(footprint) + "B/" + t.name)
                        .c_str(),
                    [pixels, footprint, threads](benchmark::State& state) {
                        CBenchThreads setting(threads);
                        Triad(state, pixels, footprint);
                    })
                    ->Unit(benchmark::kMicrosecond);
            }
        }
        for (const SPass& pass : passes) {
            for (const SThreading& t : kThreadings) {
                Register(std::string(pass.name) + "/" + size.Name() + "/" + t.name, size.width,
                         size.height, pass.bitCount, t.threads, pass.body, pass.unit);
            }
        }
    }
    return true;
}();

}  // namespace
