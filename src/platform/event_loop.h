#pragma once
// The message loop that program logic runs on.
//
// Logic objects never call each other across threads: a worker posts a message (id, wParam,
// lParam) to a target, or sends one and waits until the loop has handled it; the loop thread
// also delivers window timers (periodic, one per target and id) and one-shot time-outs, and runs
// deferred calls: work a handler hands back to the loop to run after it has returned.
// Two implementations exist: StdEventLoop (command lines, tests; can run on a manual clock) and
// the Qt loop of the GUI programs.
#include <cstdint>
#include <functional>

namespace platform {

using TargetId = std::uint32_t;
constexpr TargetId kNoTarget = 0;

// The message a window timer delivers; wParam is the timer id.
constexpr unsigned kTimerMessage = 0x0113;

struct LoopMessage {
    unsigned id = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

class EventLoop {
public:
    using Handler = std::function<void(const LoopMessage&)>;
    using TimeoutCallback = std::function<void(unsigned timeoutId)>;
    using Task = std::function<void()>;

    virtual ~EventLoop() = default;

    // Loop thread only. A target receives its posted and sent messages and its timer ticks.
    // Messages for a removed target are dropped (a waiting Send returns false).
    virtual TargetId AddTarget(Handler handler) = 0;
    virtual void RemoveTarget(TargetId target) = 0;

    // Any thread. False when the loop has stopped or the target does not exist.
    virtual bool Post(TargetId target, unsigned id, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) = 0;
    // Any thread: the message is handled on the loop thread and the caller waits for it (on the
    // loop thread itself the handler runs at once). False when it could not be delivered.
    virtual bool Send(TargetId target, unsigned id, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) = 0;

    // Any thread. Runs `task` on the loop thread after the current handler has returned, in order
    // with posted messages, on behalf of `target`: when the target has been removed by then, the
    // task is dropped (so it may use its owner freely). False when it could not be queued.
    virtual bool Defer(TargetId target, Task task) = 0;

    // Loop thread only. Periodic window timer: kTimerMessage with wParam = timerId every `ms`;
    // setting it again replaces the running one.
    virtual void SetTimer(TargetId target, unsigned timerId, int ms) = 0;
    virtual void KillTimer(TargetId target, unsigned timerId) = 0;

    // Loop thread only. One-shot time-out: after `ms` the callback runs once on the loop thread
    // with the id returned here (never 0). Stopping an expired or unknown id does nothing.
    virtual unsigned StartOneShot(int ms, TimeoutCallback callback) = 0;
    virtual void StopOneShot(unsigned timeoutId) = 0;

    // Milliseconds on the loop's clock (monotonic; the manual clock of tests when one is used).
    virtual std::int64_t NowMs() const = 0;
};

}  // namespace platform
