/*
 * A lock-free byte ring for one producer and one consumer. Put and Get copy in at most two pieces
 * around the buffer end. Each publishes its index with a release store that Count's acquire loads
 * pair with, so the other side sees the bytes before it sees the moved index.
 */
#include "link/receive_ring.h"

#include <algorithm>
#include <cstring>

namespace comm {

std::size_t ReceiveRing::Count() const {
    std::size_t w = write_.load(std::memory_order_acquire);
    std::size_t r = read_.load(std::memory_order_acquire);
    // Wrapped case: size 8, read 6 and write 2 give 8 - 6 + 2 = 4 bytes waiting.
    return w >= r ? w - r : buf_.size() - r + w;
}

std::size_t ReceiveRing::Free() const {
    return buf_.size() - 1 - Count();
}

std::size_t ReceiveRing::Put(const std::uint8_t* data, std::size_t n) {
    const std::size_t size = buf_.size();
    n = std::min(n, Free());
    std::size_t w = write_.load(std::memory_order_relaxed);
    std::size_t first = std::min(n, size - w);
    std::memcpy(buf_.data() + w, data, first);
    std::memcpy(buf_.data(), data + first, n - first);
    w += n;
    if (w >= size) w -= size;
    write_.store(w, std::memory_order_release);
    return n;
}

std::size_t ReceiveRing::Get(std::uint8_t* dest, std::size_t max) {
    const std::size_t size = buf_.size();
    std::size_t n = std::min(max, Count());
    std::size_t r = read_.load(std::memory_order_relaxed);
    std::size_t first = std::min(n, size - r);
    std::memcpy(dest, buf_.data() + r, first);
    std::memcpy(dest + first, buf_.data(), n - first);
    r += n;
    if (r >= size) r -= size;
    read_.store(r, std::memory_order_release);
    return n;
}

}  // namespace comm
