#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace purslet {

// An allocator for arrays of megabytes that are filled once, front to back (a file's records and
// fields, an import's rows). Such a block is fresh memory every time it is made: the system
// hands it out a page at a time as it is first written, and at a million rows those page faults
// took longer than reading the rows. On Linux a large block is therefore asked for in
// transparent huge pages (one fault per 2 MB instead of per 4 KB); elsewhere, and for small
// blocks, it is an ordinary allocation.
template <class T> struct LargeBlockAllocator {
    using value_type = T;

    // Blocks from this size on are aligned to and advised as huge pages.
    static constexpr std::size_t largeBlock = std::size_t(4) << 20;
    static constexpr std::size_t hugePage = std::size_t(2) << 20;

    LargeBlockAllocator() noexcept = default;
    template <class U> LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < largeBlock)
            return std::allocator<T>().allocate(n);
        const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        void* block = std::aligned_alloc(hugePage, rounded);
        if (!block)
            throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        // Only advice: where huge pages are off or none is free, the block is used as it is.
        (void)::madvise(block, rounded, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(block);
    }

    void deallocate(T* block, std::size_t n) noexcept {
        if (n * sizeof(T) < largeBlock)
            std::allocator<T>().deallocate(block, n);
        else
            std::free(block);
    }

    template <class U> bool operator==(const LargeBlockAllocator<U>&) const noexcept { return true; }
};

} // namespace purslet
