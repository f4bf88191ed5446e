// The pool of threads the image passes share their rows with: made on the first pass over a
// large image, asleep between passes, joined when the program ends.
#include "RowBands.h"

#include <algorithm>
#include <array>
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

// How long a helper that has done its part looks out for the next pass before it sleeps.
constexpr std::chrono::microseconds kLookOut{50};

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

// The chunks of one pass. Chunk c covers rows begin + c x rows .. and belongs to slot c mod
// slots: each thread works its own chunks first, in order, so that a pass over the same image
// gives every thread the same rows as the last one did, rows its own caches may still hold. (On
// the benchmarks' AMD machine the threads of a pool may sit on core complexes with caches of
// their own, between which a line travels slower than from memory.) A thread that has worked
// all its own takes those of the others, in their order, so that a thread the system holds back
// leaves no rows undone. Slot k's chunks are claimed in order from its own counter, whoever
// claims them: the chunks done are, per slot, those before its counter.
struct SChunks {
    int64_t begin = 0;
    int64_t end = 0;
    int64_t rows = 1;
    int64_t count = 0;  // chunks
    int slots = 1;
    std::array<std::atomic<int64_t>, kMaxRowBands> next{};  // slot k's next round

    void Reset(int64_t rowBegin, int64_t rowEnd, int64_t chunkRows, int slotCount) {
        begin = rowBegin;
        end = rowEnd;
        rows = chunkRows;
        count = (rowEnd - rowBegin + chunkRows - 1) / chunkRows;
        slots = slotCount;
        for (auto& n : next) n.store(0);
    }
    int64_t Rounds(int k) const { return (count - k + slots - 1) / slots; }
    // Chunk `round` of slot k: rows [b, e).
    void Rows(int k, int64_t round, int64_t& b, int64_t& e) const {
        b = begin + (round * slots + k) * rows;
        e = std::min(end, b + rows);
    }
    // One of slot k's own chunks; false once they are all taken.
    bool ClaimOwn(int k, int64_t& b, int64_t& e) {
        if (next[static_cast<size_t>(k)].load(std::memory_order_relaxed) >= Rounds(k)) return false;
        const int64_t round = next[static_cast<size_t>(k)].fetch_add(1);
        if (round >= Rounds(k)) return false;
        Rows(k, round, b, e);
        return true;
    }
    // Slot k's own chunk, or else another slot's; false once no chunk is left.
    bool Claim(int k, int64_t& b, int64_t& e) {
        for (int i = 0; i < slots; ++i) {
            if (ClaimOwn((k + i) % slots, b, e)) return true;
        }
        return false;
    }
    bool Left() const {
        for (int k = 0; k < slots; ++k) {
            if (next[static_cast<size_t>(k)].load() < Rounds(k)) return true;
        }
        return false;
    }
    // With no chunk in progress: the last round any slot has reached. The rows of every chunk
    // up to the end of that round are then made done (by the caller, FillTo), so that the rows
    // done form a prefix of the pass.
    int64_t RoundsReached() const {
        int64_t r = 0;
        for (int k = 0; k < slots; ++k) {
            r = std::max(r, std::min(next[static_cast<size_t>(k)].load(), Rounds(k)));
        }
        return r;
    }
    int64_t RowsOfRounds(int64_t rounds) const {
        return std::min(end, begin + rounds * slots * rows);
    }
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
            m_bQuitting = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_helpers) t.join();
    }

    CBandPool(const CBandPool&) = delete;
    CBandPool& operator=(const CBandPool&) = delete;

    int Size() const { return static_cast<int>(m_helpers.size()) + 1; }

    // slots lie in 2 .. Size().
    void Run(int slots, int64_t rowBegin, int64_t rowEnd, int64_t chunkRows,
             const RowBandFunction& f, const RowPassPause& pause, Clock::duration slice) {
        {
            std::lock_guard lock(m_mutex);
            m_chunks.Reset(rowBegin, rowEnd, chunkRows, slots);
            m_pJob = &f;
            m_error = nullptr;
            m_bFailed = false;
            m_bOneEach = pause && slice <= Clock::duration::zero();
            m_bHeld = false;
            ++m_nEpoch;
            m_bOpen = true;
            ++m_nRelease;
        }
        m_wake.notify_all();

        std::exception_ptr error;
        try {
            auto sliceStart = Clock::now();
            SClockCheck check(slice);
            int64_t b = 0, e = 0;
            while (!m_bFailed.load() && m_chunks.Claim(0, b, e)) {
                f(0, b, e);
                if (!pause || !m_chunks.Left() || !check.Due() ||
                    Clock::now() - sliceStart < slice) {
                    continue;
                }
                Hold();
                if (m_bFailed.load()) break;
                // The rows done so far made a prefix: whatever chunks of the last round reached
                // are still open, the calling thread works now.
                const int64_t rounds = m_chunks.RoundsReached();
                for (int k = 0; k < slots; ++k) {
                    while (m_chunks.next[static_cast<size_t>(k)].load() < std::min(rounds, m_chunks.Rounds(k)) &&
                           m_chunks.ClaimOwn(k, b, e)) {
                        f(0, b, e);
                    }
                }
                // The helpers may have taken the last chunks meanwhile: then the pass is over.
                if (!m_chunks.Left() || !pause(m_chunks.RowsOfRounds(rounds))) break;
                sliceStart = Clock::now();
                Release();
            }
        } catch (...) {
            error = std::current_exception();
        }
        // Every helper's chunk must be over before the caller goes on: it may free the buffers.
        // A helper that has not taken a chunk yet is not waited for: it takes none now.
        m_bOpen = false;
        WaitIdle();
        std::lock_guard lock(m_mutex);
        m_pJob = nullptr;
        if (!error) error = std::exchange(m_error, nullptr);
        if (error) std::rethrow_exception(error);
    }

private:
    // Stops the helpers taking chunks and waits for those they have to end.
    void Hold() {
        m_bHeld = true;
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

    // A helper counts itself in a chunk before it looks whether it may take one, and the calling
    // thread sets the hold (or closes the pass) before it looks at the count: one of them sees
    // the other, so once the count is zero no chunk is in progress and none will start.
    void WaitIdle() const {
        for (int round = 0; m_nInChunk.load() != 0; ++round) Relax(round);
    }

    bool MayWork(int slot, uint64_t joined) const {
        return m_bOpen.load() && !m_bHeld.load() && slot < m_chunks.slots && m_chunks.Left() &&
               !(m_bOneEach && joined == m_nRelease);
    }

    void Work(int slot) {
        std::unique_lock lock(m_mutex);
        uint64_t joined = 0;  // the release this helper last took part in
        for (;;) {
            if (!m_bQuit && !MayWork(slot, joined)) {
                // Passes come in runs (a sample's frames, the grey image after them): a helper
                // looks out for the next one a little while before it sleeps, since waking a
                // sleeping thread costs some tens of microseconds on a virtual machine, a good
                // part of a pass over a frame of full HD.
                lock.unlock();
                const auto until = Clock::now() + kLookOut;
                while (m_nRelease.load() == joined && !m_bQuitting.load() && Clock::now() < until) {
                    Relax(0);
                }
                lock.lock();
            }
            m_wake.wait(lock, [&] { return m_bQuit || MayWork(slot, joined); });
            if (m_bQuit) return;
            joined = m_nRelease;
            const uint64_t epoch = m_nEpoch;
            const bool oneEach = m_bOneEach;
            lock.unlock();
            std::exception_ptr error;
            for (;;) {
                m_nInChunk.fetch_add(1);
                // Still the pass this helper was woken for, open and not held: only then may it
                // touch the pass's chunks and function, which the calling thread keeps until no
                // helper is in a chunk.
                if (!m_bOpen.load() || m_nEpoch.load() != epoch || m_bHeld.load() ||
                    m_bFailed.load()) {
                    m_nInChunk.fetch_sub(1);
                    break;
                }
                int64_t b = 0, e = 0;
                bool worked = false;
                try {
                    if (m_chunks.Claim(slot, b, e)) {
                        (*m_pJob)(slot, b, e);
                        worked = true;
                    }
                } catch (...) {
                    error = std::current_exception();
                }
                if (error) {
                    lock.lock();
                    if (!m_error) m_error = error;
                    m_bFailed = true;
                    m_bHeld = true;
                    lock.unlock();
                }
                m_nInChunk.fetch_sub(1);
                if (!worked || oneEach) break;
            }
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;  // a pass to work, work again after a pause, or the end
    std::vector<std::thread> m_helpers;
    SChunks m_chunks;
    const RowBandFunction* m_pJob = nullptr;
    std::atomic<bool> m_bOpen{false};     // a pass is running
    std::atomic<uint64_t> m_nEpoch{0};    // counts the passes
    // Slices of no length: each thread takes one chunk a slice, so that the pauses fall at the
    // same rows on any machine (for tests).
    bool m_bOneEach = false;
    std::atomic<uint64_t> m_nRelease{0};  // counts the starts of slices (changed under the mutex)
    std::atomic<bool> m_bQuitting{false};  // m_bQuit, for helpers looking out without the mutex
    std::atomic<bool> m_bHeld{false};     // no chunk is to be taken now
    std::atomic<bool> m_bFailed{false};   // a helper's chunk threw
    std::atomic<int> m_nInChunk{0};       // helpers in a chunk, or about to look for one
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

// The pass on the calling thread alone, its chunks in order.
void RunAlone(int64_t rowBegin, int64_t rowEnd, int64_t chunkRows, const RowBandFunction& f,
              const RowPassPause& pause, Clock::duration slice) {
    auto sliceStart = Clock::now();
    SClockCheck check(slice);
    for (int64_t b = rowBegin; b < rowEnd; b += chunkRows) {
        const int64_t e = std::min(rowEnd, b + chunkRows);
        f(0, b, e);
        if (!pause || e >= rowEnd || !check.Due() || Clock::now() - sliceStart < slice) continue;
        if (!pause(e)) return;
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
    const int64_t chunkRows = std::max<int64_t>(1, kChunkPixels / rowPixels);
    const int64_t chunkCount = (rows + chunkRows - 1) / chunkRows;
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
                state.pool->Run(slots, rowBegin, rowEnd, chunkRows, f, pause, slice);
                return slots;
            }
        }
    }
    RunAlone(rowBegin, rowEnd, chunkRows, f, pause, slice);
    return 1;
}
