/*
 * Runs an event loop where any thread may queue messages or tasks for registered targets, while
 * the loop thread drains the queue and fires timers. The queue and target table share one mutex,
 * and a condition variable wakes both the loop and blocked Send callers. The timer map takes no
 * lock. Window timers are keyed by target and id, and one-shots by their id with the top bit set.
 * With a manual clock, timers fire only through Advance.
 */
#include "platform/std_event_loop.h"

#include <chrono>

namespace platform {

// One queued entry, shared with a blocked sender so HandleOne can mark it delivered and done after
// the queue has already dropped it.
struct StdEventLoop::Item {
    TargetId target = kNoTarget;
    LoopMessage message;
    // Set for Defer: run instead of handing `message` to the target's handler.
    EventLoop::Task task;
    // Set for Send: the sender waits until `done`.
    bool synchronous = false;
    bool done = false;
    bool delivered = false;
};

namespace {
constexpr std::uint64_t kOneShotBit = 1ull << 63;
// Packs the target into the high 32 bits and the timer id into the low ones, so target 3 with id 7
// gives 0x300000007.
std::uint64_t WindowTimerKey(TargetId t, unsigned id) {
    return (std::uint64_t(t) << 32) | id;
}
}  // namespace

StdEventLoop::StdEventLoop(Clock clock) : clock_(clock) {
    realStart_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count();
    loopThread_ = std::this_thread::get_id();
}

StdEventLoop::~StdEventLoop() {
    // Set before releasing waiters so that new Post, Send and Defer calls fail instead of queueing
    // after the queue is cleared.
    closed_ = true;
    ReleaseWaiters();
}

void StdEventLoop::ReleaseWaiters() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& item : queue_) item->done = true;
    queue_.clear();
    wake_.notify_all();
}

std::int64_t StdEventLoop::RealNow() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() -
           realStart_;
}

std::int64_t StdEventLoop::NowMs() const {
    return clock_ == Clock::Manual ? manualNow_ : RealNow();
}

TargetId StdEventLoop::AddTarget(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    TargetId id = nextTarget_++;
    targets_[id] = std::make_shared<Handler>(std::move(handler));
    return id;
}

void StdEventLoop::RemoveTarget(TargetId target) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        targets_.erase(target);
        // A sender waiting for a removed target must not wait for ever.
        for (auto it = queue_.begin(); it != queue_.end();) {
            if ((*it)->target == target) {
                (*it)->done = true;
                it = queue_.erase(it);
            } else {
                ++it;
            }
        }
        wake_.notify_all();
    }
    // One-shot timers carry no target and are left alone; only this target's window timers are
    // erased.
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (!(it->first & kOneShotBit) && it->second.target == target)
            it = timers_.erase(it);
        else
            ++it;
    }
}

bool StdEventLoop::Post(TargetId target, unsigned id, std::uintptr_t wParam, std::intptr_t lParam) {
    if (closed_) return false;
    auto item = std::make_shared<Item>();
    item->target = target;
    item->message = LoopMessage{id, wParam, lParam};
    std::lock_guard<std::mutex> lock(mutex_);
    if (!targets_.count(target)) return false;
    queue_.push_back(std::move(item));
    wake_.notify_all();
    return true;
}

bool StdEventLoop::Send(TargetId target, unsigned id, std::uintptr_t wParam, std::intptr_t lParam) {
    if (closed_) return false;
    // On the loop thread the handler runs at once, because queueing and then waiting here would
    // block the only thread that drains the queue.
    if (std::this_thread::get_id() == loopThread_) {
        std::shared_ptr<Handler> h;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = targets_.find(target);
            if (it == targets_.end()) return false;
            // The shared_ptr keeps the handler alive while it runs unlocked, even if RemoveTarget
            // erases it meanwhile.
            h = it->second;
        }
        (*h)(LoopMessage{id, wParam, lParam});
        return true;
    }
    auto item = std::make_shared<Item>();
    item->target = target;
    item->message = LoopMessage{id, wParam, lParam};
    item->synchronous = true;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!targets_.count(target)) return false;
    queue_.push_back(item);
    wake_.notify_all();
    // Wakes when HandleOne finishes the item, when RemoveTarget or ReleaseWaiters drop it, or when
    // the loop closes.
    wake_.wait(lock, [&] { return item->done || closed_.load(); });
    return item->delivered;
}

bool StdEventLoop::Defer(TargetId target, Task task) {
    if (closed_ || !task) return false;
    auto item = std::make_shared<Item>();
    item->target = target;
    item->task = std::move(task);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!targets_.count(target)) return false;
    queue_.push_back(std::move(item));
    wake_.notify_all();
    return true;
}

void StdEventLoop::SetTimer(TargetId target, unsigned timerId, int ms) {
    // Periods below 1 ms become 1; a zero period would leave the timer due again at the same
    // instant after every firing.
    if (ms < 1) ms = 1;
    Timer t;
    t.due = NowMs() + ms;
    t.period = ms;
    t.target = target;
    t.timerId = timerId;
    timers_[WindowTimerKey(target, timerId)] = std::move(t);
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
}

void StdEventLoop::KillTimer(TargetId target, unsigned timerId) {
    timers_.erase(WindowTimerKey(target, timerId));
}

unsigned StdEventLoop::StartOneShot(int ms, TimeoutCallback callback) {
    if (ms < 0) ms = 0;
    unsigned id = nextOneShot_++;
    if (nextOneShot_ == 0) nextOneShot_ = 1;
    Timer t;
    t.due = NowMs() + ms;
    t.timerId = id;
    t.callback = std::move(callback);
    timers_[kOneShotBit | id] = std::move(t);
    return id;
}

void StdEventLoop::StopOneShot(unsigned timeoutId) {
    timers_.erase(kOneShotBit | timeoutId);
}

std::int64_t StdEventLoop::NextDue() const {
    std::int64_t next = INT64_MAX;
    for (const auto& [key, t] : timers_)
        if (t.due < next) next = t.due;
    return next;
}

void StdEventLoop::Dispatch(TargetId target, const LoopMessage& m) {
    std::shared_ptr<Handler> h;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = targets_.find(target);
        if (it == targets_.end()) return;
        h = it->second;
    }
    (*h)(m);
}

bool StdEventLoop::FireDueTimer(std::int64_t now) {
    auto best = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due <= now && (best == timers_.end() || it->second.due < best->second.due)) best = it;
    if (best == timers_.end()) return false;
    if (best->first & kOneShotBit) {
        // The one-shot is moved out and erased before its callback runs, so the callback may start
        // or stop timers without touching this entry.
        Timer t = std::move(best->second);
        timers_.erase(best);
        if (t.callback) t.callback(t.timerId);
    } else {
        TargetId target = best->second.target;
        unsigned id = best->second.timerId;
        best->second.due += best->second.period;
        // When the loop falls behind by more than a period, the missed ticks are dropped: period
        // 100, due 100 and now 350 give due 200, which is then reset to 450.
        if (best->second.due <= now) best->second.due = now + best->second.period;
        Dispatch(target, LoopMessage{kTimerMessage, id, 0});
    }
    return true;
}

// Called with the lock held. It releases the lock while the handler or task runs, so those can
// post or send, and takes it again before marking a synchronous item.
bool StdEventLoop::HandleOne(std::unique_lock<std::mutex>& lock) {
    if (queue_.empty()) return false;
    auto item = queue_.front();
    queue_.pop_front();
    auto it = targets_.find(item->target);
    std::shared_ptr<Handler> h = it == targets_.end() ? nullptr : it->second;
    lock.unlock();
    if (h && item->task)
        item->task();
    else if (h)
        (*h)(item->message);
    lock.lock();
    if (item->synchronous) {
        item->delivered = h != nullptr;
        item->done = true;
        wake_.notify_all();
    }
    return true;
}

int StdEventLoop::ProcessPending() {
    loopThread_ = std::this_thread::get_id();
    int n = 0;
    for (;;) {
        bool any = false;
        // Each pass fires at most one due timer and handles at most one queued item, repeating
        // until a pass does neither.
        if (clock_ == Clock::Real && FireDueTimer(RealNow())) {
            any = true;
            ++n;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (HandleOne(lock)) {
            any = true;
            ++n;
        }
        if (!any) return n;
    }
}

bool StdEventLoop::RunUntil(const std::function<bool()>& done, int maxMs) {
    loopThread_ = std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    for (;;) {
        if (done && done()) return true;
        if (quit_) return false;
        if (clock_ == Clock::Real && FireDueTimer(RealNow())) continue;
        std::unique_lock<std::mutex> lock(mutex_);
        if (HandleOne(lock)) continue;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return done && done();
        auto until = deadline;
        // Sleeps until the next real-time timer is due, capped by the deadline; with a manual
        // clock it waits only for a message or the deadline.
        if (clock_ == Clock::Real) {
            std::int64_t next = NextDue();
            if (next != INT64_MAX) {
                auto t = now + std::chrono::milliseconds(std::max<std::int64_t>(0, next - RealNow()));
                if (t < until) until = t;
            }
        }
        // Post, Send, Defer and Quit notify while holding the lock, so no wake-up is lost between
        // the checks above and this wait.
        wake_.wait_until(lock, until, [&] { return !queue_.empty() || quit_.load(); });
    }
}

void StdEventLoop::Run() {
    quit_ = false;
    while (!quit_) RunUntil(nullptr, 1000);
}

void StdEventLoop::Quit() {
    quit_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
}

void StdEventLoop::Advance(std::int64_t ms) {
    if (clock_ != Clock::Manual) return;
    // Timers fire in due order, with the clock moved to each due time first, and the messages they
    // queue are handled before the next timer.
    const std::int64_t end = manualNow_ + ms;
    for (;;) {
        std::int64_t next = NextDue();
        if (next > end) break;
        if (next > manualNow_) manualNow_ = next;
        FireDueTimer(manualNow_);
        ProcessPending();
    }
    // ProcessPending fires no timers under a manual clock, so only queued work runs here.
    manualNow_ = end;
    ProcessPending();
}

}  // namespace platform
