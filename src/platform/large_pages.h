#pragma once
// Storage for large buffers that are filled whole as soon as they exist (a firmware image is
// blank-filled before a byte is read). Each 4 KiB page of fresh memory costs a page fault on first
// touch, a 1 MiB buffer 256 of them; memory asked for in 2 MiB huge pages (where the system offers
// them on request) takes one. Smaller requests are served as usual, so the allocator can stand
// wherever std::allocator does.
#include <cstddef>
#include <memory>

namespace platform {

// Requests of at least this many bytes are mapped whole, in 2 MiB steps.
inline constexpr std::size_t kLargePagesFrom = 1024 * 1024;

// Zero-filled memory for `bytes` bytes, aligned to 2 MiB and asked for in huge pages; throws
// std::bad_alloc when none can be mapped. Released with ReleaseLargePages and the same size.
void* AcquireLargePages(std::size_t bytes);
void ReleaseLargePages(void* p, std::size_t bytes);

template <typename T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <typename U>
    LargePageAllocator(const LargePageAllocator<U>&) {}

    T* allocate(std::size_t n) {
        if (n * sizeof(T) >= kLargePagesFrom) return static_cast<T*>(AcquireLargePages(n * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) {
        if (n * sizeof(T) >= kLargePagesFrom)
            ReleaseLargePages(p, n * sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const LargePageAllocator<U>&) const {
        return true;
    }
};

}  // namespace platform
