// Storage for the picture and the sums.
//
// Left as the system hands it out: every cell is written by the pass that fills it before
// anything reads it, so zeroing it first would only add a pass over fresh memory. Large buffers
// are mapped straight from the system, on 2 MiB boundaries with transparent huge pages asked for
// (madvise MADV_HUGEPAGE): a 3840 x 2160 picture is then 16 pages instead of 8100, and on a
// virtual machine each first touch of a page costs 10-15 us. Being mapped afresh every time,
// a new buffer is never memory an earlier one of the same size left touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

// Buffers from this size on are mapped on their own, with huge pages asked for.
constexpr size_t kMappedBufferBytes = size_t{2} << 20;

// Memory of at least `bytes`, 64-byte aligned; throws std::bad_alloc.
void* AllocateImageMemory(size_t bytes);
void FreeImageMemory(void* p, size_t bytes) noexcept;

// Touches every page of fresh memory, so that the faults that back it with real memory happen
// here and not inside a pass that cannot stop for them. The pages are touched in slices of the
// pump interval (PumpHook.h), with the message hook called between two slices, so a window stays
// responsive however slowly the system backs them. The memory must stay valid while handlers run;
// the values of its cells are not kept.
void FaultInPumping(void* p, size_t bytes);

template <class T>
class CImageBuffer {
public:
    CImageBuffer() = default;
    // n cells, not initialised; throws std::bad_alloc.
    explicit CImageBuffer(size_t n) {
        if (n == 0) return;
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        m_pData = static_cast<T*>(AllocateImageMemory(n * sizeof(T)));
        m_nSize = n;
    }
    ~CImageBuffer() { Reset(); }
    CImageBuffer(CImageBuffer&& other) noexcept
        : m_pData(std::exchange(other.m_pData, nullptr)), m_nSize(std::exchange(other.m_nSize, 0)) {}
    CImageBuffer& operator=(CImageBuffer&& other) noexcept {
        if (this != &other) {
            Reset();
            m_pData = std::exchange(other.m_pData, nullptr);
            m_nSize = std::exchange(other.m_nSize, 0);
        }
        return *this;
    }
    CImageBuffer(const CImageBuffer&) = delete;
    CImageBuffer& operator=(const CImageBuffer&) = delete;

    void swap(CImageBuffer& other) noexcept {
        std::swap(m_pData, other.m_pData);
        std::swap(m_nSize, other.m_nSize);
    }
    void Reset() noexcept {
        if (m_pData) FreeImageMemory(m_pData, m_nSize * sizeof(T));
        m_pData = nullptr;
        m_nSize = 0;
    }
    // Backs the whole buffer with memory now, pumping messages between slices.
    void FaultIn() { FaultInPumping(m_pData, m_nSize * sizeof(T)); }

    T* data() const { return m_pData; }
    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }
    T* begin() const { return m_pData; }
    T* end() const { return m_pData + m_nSize; }

private:
    T* m_pData = nullptr;
    size_t m_nSize = 0;
};
