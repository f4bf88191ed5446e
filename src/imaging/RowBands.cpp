// The pool of threads the image passes share their rows with: made on the first pass over a
// large image, asleep between passes, joined when the program ends.
#include "RowBands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Rows of about this many pixels make a chunk: some ten microseconds of work, short enough for a
// pause to wait out and for the threads to finish together, long enough that asking for the next
// one costs nothing.
constexpr int64_t kChunkPixels = int64_t{1} << 15;

// The clock is read after every few chunks only: on a virtual machine a reading can cost half a
// microsecond, a few per cent of a 4K pass read after each chunk. Slices of no length (the
// tests') read it after every chunk, so their pauses still fall after each one.
constexpr int kChunksPerClockReading = 4;

struct SClockCheck {
    explicit SClockCheck(Clock::duration slice)
        : every(slice == Clock::duration::zero() ? 1 : kChunksPerClockReading) {}
    bool Due() {
        if (++chunks < every) return false;
        chunks = 0;
        return true;
    }
    int every;
    int chunks = 0;
};

void Relax(int round) {
    if (round < 64) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else {
        std::this_thread::yield();
    }
}

// The chunks of one pass, claimed by every thread from one counter.
struct SChunks {
    int64_t end = 0;
    int64_t rows = 1;
    std::atomic<int64_t> next{0};

    // False once no chunk is left.
    bool Claim(int64_t& b, int64_t& e) {
        b = next.fetch_add(rows);
        if (b >= end) return false;
        e = std::min(end, b + rows);
        return true;
    }
    int64_t Done() const { return std::min(next.load(), end); }
    bool Left() const { return next.load() < end; }
};

class CBandPool {
public:
    // One helper fewer than the threads: the calling thread takes chunks itself. A helper that
    // cannot be started leaves a smaller pool. The room for all is taken first, so that no
    // started helper is left unjoined by a failed allocation.
    explicit CBandPool(int threads) {
        m_helpers.reserve(static_cast<size_t>(std::max(threads - 1, 0)));
        try {
            for (int i = 1; i < threads; ++i) m_helpers.emplace_back([this, i] { Work(i); });
        } catch (const std::system_error&) {
        }
    }

    ~CBandPool() {
        {
            std::lock_guard lock(m_mutex);
            m_bQuit = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_helpers) t.join();
    }

    CBandPool(const CBandPool&) = delete;
    CBandPool& operator=(const CBandPool&) = delete;

    int Size() const { return static_cast<int>(m_helpers.size()) + 1; }

    // slots lie in 2 .. Size().
    void Run(int slots, SChunks& chunks, const RowBandFunction& f, const RowPassPause& pause,
             Clock::duration slice) {
        {
            std::lock_guard lock(m_mutex);
            m_pJob = &f;
            m_pChunks = &chunks;
            m_nSlots = slots;
            m_error = nullptr;
            m_bFailed = false;
            m_bOneEach = pause && slice <= Clock::duration::zero();
            m_bHeld = false;
            m_bOpen = true;
            ++m_nRelease;
        }
        m_wake.notify_all();

        std::exception_ptr error;
        try {
            auto sliceStart = Clock::now();
            SClockCheck check(slice);
            int64_t b = 0, e = 0;
            while (!m_bFailed.load() && chunks.Claim(b, e)) {
                f(0, b, e);
                if (!pause || !chunks.Left() || !check.Due() || Clock::now() - sliceStart < slice) {
                    continue;
                }
                Hold();
                // The helpers may have taken the last chunks meanwhile: then the pass is over.
                if (m_bFailed.load() || !chunks.Left() || !pause(chunks.Done())) break;
                sliceStart = Clock::now();
                Release();
            }
        } catch (...) {
            error = std::current_exception();
        }
        // Every helper's chunk must be over before the caller goes on: it may free the buffers.
        {
            std::lock_guard lock(m_mutex);
            m_bOpen = false;
            m_bHeld = true;
        }
        WaitIdle();
        std::lock_guard lock(m_mutex);
        m_pJob = nullptr;
        m_pChunks = nullptr;
        if (!error) error = std::exchange(m_error, nullptr);
        if (error) std::rethrow_exception(error);
    }

private:
    // Stops the helpers taking chunks and waits for those they have to end.
    void Hold() {
        {
            std::lock_guard lock(m_mutex);
            m_bHeld = true;
        }
        WaitIdle();
    }

    void Release() {
        {
            std::lock_guard lock(m_mutex);
            m_bHeld = false;
            ++m_nRelease;
        }
        m_wake.notify_all();
    }

    // A helper counts itself busy under the mutex, where it also reads m_bHeld, so once the hold
    // is set under the mutex the count can only fall.
    void WaitIdle() const {
        for (int round = 0; m_nBusy.load() != 0; ++round) Relax(round);
    }

    bool HasWork(int slot) const {
        return m_bOpen && !m_bHeld.load() && slot < m_nSlots && m_pChunks->Left();
    }

    void Work(int slot) {
        std::unique_lock lock(m_mutex);
        uint64_t joined = 0;  // the release this helper last took part in
        for (;;) {
            m_wake.wait(lock, [&] {
                return m_bQuit || (HasWork(slot) && !(m_bOneEach && joined == m_nRelease));
            });
            if (m_bQuit) return;
            m_nBusy.fetch_add(1);
            joined = m_nRelease;
            const RowBandFunction& f = *m_pJob;
            SChunks& chunks = *m_pChunks;
            const bool oneEach = m_bOneEach;
            lock.unlock();
            std::exception_ptr error;
            try {
                int64_t b = 0, e = 0;
                while (!m_bHeld.load() && chunks.Claim(b, e)) {
                    f(slot, b, e);
                    if (oneEach) break;
                }
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error) {
                if (!m_error) m_error = error;
                m_bFailed = true;
                m_bHeld = true;
            }
            m_nBusy.fetch_sub(1);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;  // a pass to work, work again after a pause, or the end
    std::vector<std::thread> m_helpers;
    const RowBandFunction* m_pJob = nullptr;
    SChunks* m_pChunks = nullptr;
    int m_nSlots = 0;
    bool m_bOpen = false;                 // a pass is running
    // Slices of no length: each thread takes one chunk a slice, so that the pauses fall at the
    // same rows on any machine (for tests).
    bool m_bOneEach = false;
    uint64_t m_nRelease = 0;              // counts the starts of slices
    std::atomic<bool> m_bHeld{false};     // no chunk is to be taken now
    std::atomic<bool> m_bFailed{false};   // a helper's chunk threw
    std::atomic<int> m_nBusy{0};          // helpers between taking part and stopping
    bool m_bQuit = false;
    std::exception_ptr m_error;
};

struct SPoolState {
    // 0: as many threads as cores, up to kMaxRowBands.
    std::atomic<int> threads{0};
    // Held by the pass that uses the pool. A pass that finds it taken (a pass of another thread,
    // or one started from inside a pause) runs on its own thread alone.
    std::atomic<bool> busy{false};
    std::unique_ptr<CBandPool> pool;
    int poolThreads = 0;  // the count the pool was made for, which it may fall short of
};

// Destroyed at exit, after main has returned and every pass is over: the helpers are asleep then
// and are joined here.
SPoolState& State() {
    static SPoolState state;
    return state;
}

// The pass on the calling thread alone.
void RunAlone(SChunks& chunks, const RowBandFunction& f, const RowPassPause& pause,
              Clock::duration slice) {
    auto sliceStart = Clock::now();
    SClockCheck check(slice);
    int64_t b = 0, e = 0;
    while (chunks.Claim(b, e)) {
        f(0, b, e);
        if (!pause || !chunks.Left() || !check.Due() || Clock::now() - sliceStart < slice) continue;
        if (!pause(chunks.Done())) return;
        sliceStart = Clock::now();
    }
}

}  // namespace

int ImagingThreads() {
    const int set = State().threads.load();
    if (set > 0) return std::min(set, kMaxRowBands);
    const auto cores = static_cast<int>(std::min<unsigned>(std::thread::hardware_concurrency(),
                                                           static_cast<unsigned>(kMaxRowBands)));
    return std::max(cores, 1);
}

void SetImagingThreads(int threads) { State().threads = std::max(threads, 0); }

int RunRowBands(int64_t rowPixels, int64_t rowBegin, int64_t rowEnd, const RowBandFunction& f,
                const RowPassPause& pause, Clock::duration slice) {
    const int64_t rows = rowEnd - rowBegin;
    if (rows <= 0) return 0;
    rowPixels = std::max<int64_t>(rowPixels, 1);
    SChunks chunks;
    chunks.end = rowEnd;
    chunks.rows = std::max<int64_t>(1, kChunkPixels / rowPixels);
    chunks.next = rowBegin;
    const int64_t chunkCount = (rows + chunks.rows - 1) / chunks.rows;
    int slots = rowPixels * rows < kMinSharedPixels ? 1 : ImagingThreads();
    slots = static_cast<int>(std::min<int64_t>(slots, chunkCount));
    SPoolState& state = State();
    if (slots > 1 && !state.busy.exchange(true)) {
        struct CRelease {
            std::atomic<bool>& busy;
            ~CRelease() { busy = false; }
        } release{state.busy};
        const int wanted = ImagingThreads();
        if (state.pool && state.poolThreads != wanted) state.pool.reset();
        if (!state.pool) {
            try {
                state.pool = std::make_unique<CBandPool>(wanted);
                state.poolThreads = wanted;
            } catch (const std::bad_alloc&) {
            }
        }
        if (state.pool) {
            slots = std::min(slots, state.pool->Size());
            if (slots > 1) {
                state.pool->Run(slots, chunks, f, pause, slice);
                return slots;
            }
        }
    }
    RunAlone(chunks, f, pause, slice);
    return 1;
}
