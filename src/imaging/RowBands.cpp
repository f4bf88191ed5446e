// The pool of threads the image passes share their rows with: made on the first pass over a
// large image, idle between passes, joined when the program ends.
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

// First row of band k of n over [begin, begin + rows): the bands differ by one row at most.
int64_t BandStart(int64_t begin, int64_t rows, int n, int k) { return begin + rows * k / n; }

class CBandPool {
public:
    // One helper fewer than the threads: the calling thread works the first band itself. A
    // helper that cannot be started leaves a smaller pool. The room for all is taken first, so
    // that no started helper is left unjoined by a failed allocation.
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
            m_bStop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_helpers) t.join();
    }

    CBandPool(const CBandPool&) = delete;
    CBandPool& operator=(const CBandPool&) = delete;

    int Size() const { return static_cast<int>(m_helpers.size()) + 1; }

    // bands must lie in 2 .. Size() and not exceed the rows.
    void Run(int bands, int64_t begin, int64_t end, const RowBandFunction& f) {
        {
            std::lock_guard lock(m_mutex);
            m_pJob = &f;
            m_nBands = bands;
            m_nBegin = begin;
            m_nRows = end - begin;
            m_nPending = bands - 1;
            m_error = nullptr;
            ++m_nRound;
        }
        m_wake.notify_all();
        std::exception_ptr error = RunBand(f, 0, bands, begin, end - begin);
        std::unique_lock lock(m_mutex);
        // Every helper's band must be over before the caller goes on: it may free the buffers.
        m_done.wait(lock, [this] { return m_nPending == 0; });
        m_pJob = nullptr;
        if (!error) error = std::exchange(m_error, nullptr);
        lock.unlock();
        if (error) std::rethrow_exception(error);
    }

private:
    static std::exception_ptr RunBand(const RowBandFunction& f, int k, int bands, int64_t begin,
                                      int64_t rows) {
        try {
            f(k, BandStart(begin, rows, bands, k), BandStart(begin, rows, bands, k + 1));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    void Work(int index) {
        uint64_t seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_bStop || m_nRound != seen; });
            if (m_bStop) return;
            // A round cannot end before the helpers of all its bands have worked them, so a
            // helper that wakes late never misses a band of its own, only rounds without one.
            seen = m_nRound;
            if (index >= m_nBands) continue;
            const RowBandFunction& f = *m_pJob;
            const int bands = m_nBands;
            const int64_t begin = m_nBegin, rows = m_nRows;
            lock.unlock();
            std::exception_ptr error = RunBand(f, index, bands, begin, rows);
            lock.lock();
            if (error && !m_error) m_error = error;
            if (--m_nPending == 0) m_done.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;  // a new round, or the end
    std::condition_variable m_done;  // the last helper's band of a round is over
    std::vector<std::thread> m_helpers;
    const RowBandFunction* m_pJob = nullptr;
    int m_nBands = 0;
    int64_t m_nBegin = 0;
    int64_t m_nRows = 0;
    int m_nPending = 0;
    uint64_t m_nRound = 0;
    bool m_bStop = false;
    std::exception_ptr m_error;
};

struct SPoolState {
    // 0: as many threads as cores, up to kMaxRowBands.
    std::atomic<int> threads{0};
    // Held by the pass that uses the pool. A pass that finds it taken (a pass of another thread,
    // or one started from inside a band) works its bands one after another instead.
    std::atomic<bool> busy{false};
    std::unique_ptr<CBandPool> pool;
    int poolThreads = 0;  // the count the pool was made for, which it may fall short of
};

// Destroyed at exit, after main has returned and every pass is over: the helpers are idle then
// and are joined here.
SPoolState& State() {
    static SPoolState state;
    return state;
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

int RunRowBands(int64_t passPixels, int64_t rowBegin, int64_t rowEnd, const RowBandFunction& f) {
    const int64_t rows = rowEnd - rowBegin;
    if (rows <= 0) return 0;
    int bands = passPixels < kMinSharedPixels ? 1 : ImagingThreads();
    bands = static_cast<int>(std::min<int64_t>(bands, rows));
    if (bands <= 1) {
        f(0, rowBegin, rowEnd);
        return 1;
    }
    SPoolState& state = State();
    if (!state.busy.exchange(true)) {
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
            bands = std::min(bands, state.pool->Size());
            if (bands > 1) {
                state.pool->Run(bands, rowBegin, rowEnd, f);
                return bands;
            }
        }
    }
    // No pool to be had: the same bands, one after another.
    for (int k = 0; k < bands; ++k) {
        f(k, BandStart(rowBegin, rows, bands, k), BandStart(rowBegin, rows, bands, k + 1));
    }
    return bands;
}
