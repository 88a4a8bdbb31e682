#pragma once
// The port's receive ring: one producer (the port worker) and one consumer (the owner's thread),
// no locks. Only the producer moves the write index and only the consumer the read index.
// The capacity is fixed at construction; one slot stays free so that full and empty differ.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace comm {

class ReceiveRing {
public:
    explicit ReceiveRing(std::size_t size) : buf_(size) {}

    std::size_t Size() const { return buf_.size(); }
    // Producer: appends as many bytes as fit (a chunk that passes the end wraps to the start);
    // returns how many were taken. Bytes that would overrun unread data are not taken.
    std::size_t Put(const std::uint8_t* data, std::size_t n);
    // Producer: room left for Put.
    std::size_t Free() const;
    // Consumer: moves up to `max` bytes out; returns the count.
    std::size_t Get(std::uint8_t* dest, std::size_t max);
    // Either side: bytes waiting to be read.
    std::size_t Count() const;
    bool Empty() const { return Count() == 0; }

    // Test access to the indexes.
    std::size_t WriteIndex() const { return write_.load(std::memory_order_acquire); }
    std::size_t ReadIndex() const { return read_.load(std::memory_order_acquire); }

private:
    std::vector<std::uint8_t> buf_;
    std::atomic<std::size_t> write_{0};
    std::atomic<std::size_t> read_{0};
};

}  // namespace comm
