// A full-image pass shared among a few threads, the calling thread one of them. The rows are
// handed out in small chunks of consecutive rows, dealt to the threads in turn: each thread works
// its own chunks first, which are the same rows pass after pass (rows its caches may still hold),
// then those others have not begun. The pass waits for every chunk before it returns, so to the
// rest of the program it still runs from start to finish on the calling thread: a chunk only
// touches the rows it was given, and nothing else runs while the chunks do.
//
// The helpers are woken once per pass, and look out for the next a little while before they
// sleep. The calling thread starts on the chunks at once, so a pass that is over before they are
// awake is no slower than on one thread, and it waits only for chunks a helper has begun.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// At most this many threads take part, so per-thread results fit in a small array. A pass is
// limited by memory bandwidth, which a few cores already use up.
constexpr int kMaxRowBands = 4;

// A pass over fewer pixels than this stays on the calling thread. A frame that small and its
// sums stay in the calling core's own cache, where one thread is faster than several fetching
// them across: on the benchmarks' machine 640 x 480 (307 200) runs at half the speed on the
// pool, 800 x 600 about even, 1024 x 768 a third faster.
constexpr int64_t kMinSharedPixels = int64_t{1} << 19;

// Works rows [rowBegin, rowEnd) for the thread of the given slot: 0 is the calling thread, 1 and
// up the helpers. A slot's calls never overlap, so a pass can keep per-slot results unlocked.
using RowBandFunction = std::function<void(int slot, int64_t rowBegin, int64_t rowEnd)>;

// Runs between two time slices of a pass, on the calling thread, while no chunk is being worked
// on any thread: rows [rowBegin, rowsDone) are complete and the rest untouched. It may change
// what the chunk function reads; false ends the pass there.
using RowPassPause = std::function<bool(int64_t rowsDone)>;

// Calls f for chunks covering [rowBegin, rowEnd), each row once, in chunks of about
// rowPixels-wide rows worth some tens of thousands of pixels; returns the number of slots that
// may have been used. With a pause, the pass stops after each chunk of the calling thread that
// ends at least `slice` after the pass began or the last pause ended, the calling thread works
// the chunks before the furthest any thread has reached that are still open, and the pause is
// called; with a slice of zero every thread takes one chunk a slice, so the pauses fall at the
// same rows on any machine (for tests: a slice then holds one chunk of each thread). A pass of
// fewer than kMinSharedPixels pixels, or with one thread, runs on the calling thread alone (one
// slot), as does a pass started while another holds the pool (from inside a pause, say). An
// exception thrown by f reaches the caller once every chunk in progress has ended; the rows left
// are not worked.
int RunRowBands(int64_t rowPixels, int64_t rowBegin, int64_t rowEnd, const RowBandFunction& f,
                const RowPassPause& pause = {},
                std::chrono::steady_clock::duration slice = std::chrono::milliseconds(2));

// Threads a pass is shared among, the calling thread included: the number of cores up to
// kMaxRowBands. Tests and benchmarks set it (1 keeps every pass on the calling thread; 0
// restores the default); not to be called while a pass runs.
void SetImagingThreads(int threads);
int ImagingThreads();
