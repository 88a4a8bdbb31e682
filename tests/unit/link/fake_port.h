/*
 * Gives the link channel a port that does no I/O. Each FakePort writes what it is told into a
 * PortLog shared with the test, which reads back the writes and timer calls and queues bytes in
 * `pending` for Read to hand out. FakeFactory makes the PortFactory that the channel opens ports
 * through. Every port it makes shares the one log and raises its open count.
 */
#pragma once
// A port that records what the channel does with it, for driving the channel's state machine.
#include <memory>
#include <string>
#include <vector>

#include "link/comm_port.h"
#include "link/link_channel.h"

namespace linktest {

struct PortLog {
    std::vector<std::string> writes;
    int timeoutsStarted = 0;
    int timeoutsStopped = 0;
    int lastTimeoutMs = 0;
    bool timerRunning = false;
    std::string pending;  // bytes the port hands to Read
    bool failOpen = false;
    int opens = 0;
    int lastPort = 0;
    std::uint32_t lastBaud = 0;
};

class FakePort : public comm::LinkPort {
public:
    explicit FakePort(std::shared_ptr<PortLog> log) : log_(std::move(log)) {}
    // Setting failOpen makes every port from the factory report an error.
    bool HasError() const override { return log_->failOpen; }
    int Write(const std::uint8_t* b, int n) override {
        log_->writes.emplace_back(reinterpret_cast<const char*>(b), static_cast<std::size_t>(n));
        return n;
    }
    // Hands out up to `max` bytes from the front of `pending` and removes them, so each queued
    // byte is read once.
    int Read(std::uint8_t* d, int max) override {
        int n = std::min<int>(max, static_cast<int>(log_->pending.size()));
        std::copy(log_->pending.begin(), log_->pending.begin() + n, d);
        log_->pending.erase(0, static_cast<std::size_t>(n));
        return n;
    }
    void StartTimeout(int ms) override {
        ++log_->timeoutsStarted;
        log_->lastTimeoutMs = ms;
        log_->timerRunning = true;
    }
    void StopTimeout() override {
        ++log_->timeoutsStopped;
        log_->timerRunning = false;
    }
    void Close() override {}

private:
    std::shared_ptr<PortLog> log_;
};

inline comm::PortFactory FakeFactory(std::shared_ptr<PortLog> log) {
    return [log](platform::EventLoop&, platform::TargetId, unsigned, int port, std::uint32_t baud) {
        ++log->opens;
        log->lastPort = port;
        log->lastBaud = baud;
        return std::make_unique<FakePort>(log);
    };
}

// Each int keeps only its low byte, so control bytes and values like 0xFF can be written as
// numbers.
inline std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

}  // namespace linktest
