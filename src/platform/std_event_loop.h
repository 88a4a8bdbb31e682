#pragma once
// The std-only event loop: a message queue guarded by a mutex, timers kept in a table and
// served by the thread that runs the loop. With a manual clock, time moves only by Advance().
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/event_loop.h"

namespace platform {

class StdEventLoop : public EventLoop {
public:
    enum class Clock { Real, Manual };
    explicit StdEventLoop(Clock clock = Clock::Real);
    ~StdEventLoop() override;
    StdEventLoop(const StdEventLoop&) = delete;
    StdEventLoop& operator=(const StdEventLoop&) = delete;

    TargetId AddTarget(Handler handler) override;
    void RemoveTarget(TargetId target) override;
    bool Post(TargetId target, unsigned id, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) override;
    bool Send(TargetId target, unsigned id, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) override;
    bool Defer(TargetId target, Task task) override;
    void SetTimer(TargetId target, unsigned timerId, int ms) override;
    void KillTimer(TargetId target, unsigned timerId) override;
    unsigned StartOneShot(int ms, TimeoutCallback callback) override;
    void StopOneShot(unsigned timeoutId) override;
    std::int64_t NowMs() const override;

    // Runs until Quit() (from any thread). The calling thread becomes the loop thread.
    void Run();
    // Handles messages and due timers until `done` returns true (checked after each one) or
    // `maxMs` of real time have passed; true when `done` became true. With a manual clock, only
    // messages are waited for; timers fire through Advance().
    bool RunUntil(const std::function<bool()>& done, int maxMs);
    // Handles everything that is queued or due now without waiting; returns how many.
    int ProcessPending();
    void Quit();
    bool QuitRequested() const { return quit_.load(); }

    // Manual clock only: moves time forward, firing due timers in time order on this thread.
    void Advance(std::int64_t ms);

private:
    struct Item;
    struct Timer {
        std::int64_t due = 0;
        int period = 0;  // 0: one-shot
        TargetId target = kNoTarget;
        unsigned timerId = 0;
        TimeoutCallback callback;
    };
    using TimerKey = std::uint64_t;

    bool HandleOne(std::unique_lock<std::mutex>& lock);
    bool FireDueTimer(std::int64_t now);
    std::int64_t NextDue() const;
    std::int64_t RealNow() const;
    void Dispatch(TargetId target, const LoopMessage& m);
    void ReleaseWaiters();

    const Clock clock_;
    std::int64_t manualNow_ = 0;
    std::int64_t realStart_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Item>> queue_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> closed_{false};
    std::thread::id loopThread_;

    std::map<TargetId, std::shared_ptr<Handler>> targets_;  // guarded by mutex_
    TargetId nextTarget_ = 1;

    std::map<TimerKey, Timer> timers_;  // loop thread only
    unsigned nextOneShot_ = 1;
};

}  // namespace platform
