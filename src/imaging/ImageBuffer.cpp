#include "ImageBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>

#include "PumpHook.h"

namespace {

constexpr std::align_val_t kAlignment{64};
// The size of a transparent huge page on x86-64 (and the common one elsewhere): a mapping that
// starts and ends on such a boundary can be backed by huge pages throughout.
constexpr size_t kHugePage = size_t{2} << 20;

size_t MappedLength(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

size_t PageSize() {
    static const size_t size = [] {
        const long s = ::sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<size_t>(s) : size_t{4096};
    }();
    return size;
}

}  // namespace

void* AllocateImageMemory(size_t bytes) {
    if (bytes < kMappedBufferBytes) return ::operator new(bytes, kAlignment);
    const size_t length = MappedLength(bytes);
    if (length < bytes || length > SIZE_MAX - kHugePage) throw std::bad_alloc();
    // Mapped one huge page longer than needed, and the ends cut off, so that what is kept starts
    // on a huge page's boundary.
    void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) ::munmap(raw, aligned - start);
    const uintptr_t end = start + length + kHugePage;
    if (end > aligned + length) ::munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
    auto* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Only a request: where the system gives no huge pages the buffer works as well, in small ones.
    ::madvise(p, length, MADV_HUGEPAGE);
#endif
    return p;
}

void FreeImageMemory(void* p, size_t bytes) noexcept {
    if (!p) return;
    if (bytes < kMappedBufferBytes) {
        ::operator delete(p, kAlignment);
        return;
    }
    ::munmap(p, MappedLength(bytes));
}

void FaultInPumping(void* p, size_t bytes) {
    if (!p || bytes == 0) return;
    using Clock = std::chrono::steady_clock;
    // The clock is read once every so many pages: a touch of a page already backed (the rest
    // of a huge page) costs a few nanoseconds, a reading of the clock far more.
    constexpr size_t kPagesPerReading = 16;
    auto* bytesOut = static_cast<volatile unsigned char*>(p);
    const size_t page = PageSize();
    const Clock::duration slice = PumpInterval();
    auto sliceStart = Clock::now();
    size_t pages = 0;
    for (size_t offset = 0; offset < bytes; offset += page) {
        bytesOut[offset] = 0;
        if (++pages % kPagesPerReading != 0 || offset + page >= bytes) continue;
        const auto now = Clock::now();
        if (now - sliceStart < slice) continue;
        PumpPendingMessages();
        sliceStart = Clock::now();
    }
}
