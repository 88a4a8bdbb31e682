#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace platform {

namespace {
constexpr std::size_t kHuge = 2 * 1024 * 1024;
std::size_t Rounded(std::size_t bytes) {
    return (bytes + kHuge - 1) / kHuge * kHuge;
}
}  // namespace

void* AcquireLargePages(std::size_t bytes) {
    const std::size_t size = Rounded(bytes);
    // Mapped with room to spare, then cut to a 2 MiB boundary at both ends: only an aligned
    // stretch can be one huge page.
    void* raw = ::mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHuge - 1) & ~static_cast<std::uintptr_t>(kHuge - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + size;
    const std::uintptr_t end = start + size + kHuge;
    if (end > tail) ::munmap(reinterpret_cast<void*>(tail), end - tail);
    void* p = reinterpret_cast<void*>(aligned);
    // Only a request: without transparent huge pages the memory stays in small pages.
    ::madvise(p, size, MADV_HUGEPAGE);
    return p;
}

void ReleaseLargePages(void* p, std::size_t bytes) {
    if (p) ::munmap(p, Rounded(bytes));
}

}  // namespace platform
