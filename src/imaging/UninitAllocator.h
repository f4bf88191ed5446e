// Storage for the image buffers that a vector leaves as it finds it when it grows. Every cell of
// the picture and of the sums is written by the pass that fills it before anything reads it, so
// zeroing them first would only add a pass over fresh memory, page faults and all, to the tick
// that brings a new frame size.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

template <class T>
class CUninitAllocator : public std::allocator<T> {
public:
    using value_type = T;
    CUninitAllocator() noexcept = default;
    template <class U>
    CUninitAllocator(const CUninitAllocator<U>&) noexcept {}

    static constexpr std::align_val_t kAlignment{64};
    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(::operator new(n * sizeof(T), kAlignment));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, kAlignment); }

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;  // default-initialised: nothing written for a number
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
