// A full-image pass shared among a few threads, each taking a band of consecutive rows, the
// calling thread one of them. The pass waits for every band before it returns, so to the rest of
// the program it still runs from start to finish on the calling thread: the bands only touch
// the rows they were given, and nothing else runs while they do.
#pragma once

#include <cstdint>
#include <functional>

// At most this many bands, so per-band results fit in a small array. A pass is limited by memory
// bandwidth, which a few cores already use up.
constexpr int kMaxRowBands = 4;

// A pass over fewer pixels than this stays on the calling thread: waking the pool (some tens of
// microseconds) would cost about as much as the pass.
constexpr int64_t kMinSharedPixels = int64_t{1} << 18;

using RowBandFunction = std::function<void(int band, int64_t rowBegin, int64_t rowEnd)>;

// Calls f once per band of consecutive rows, the bands covering [rowBegin, rowEnd) in order and
// numbered from 0; returns the number of bands. Band 0 runs on the calling thread, the others on
// the pool, and all are done on return. A pass of fewer than kMinSharedPixels pixels in all
// (passPixels: the whole pass's, of which these rows may be one block), or with one thread, is
// a single band. An exception thrown by f reaches the caller after every band has ended.
int RunRowBands(int64_t passPixels, int64_t rowBegin, int64_t rowEnd, const RowBandFunction& f);

// Threads a pass is shared among, the calling thread included: the number of cores up to
// kMaxRowBands. Tests set it (1 compares with the pass on the calling thread alone; 0 restores
// the default); not to be called while a pass runs.
void SetImagingThreads(int threads);
int ImagingThreads();
