/*
 * Runs the platform event loop on this QObject's thread: Post, Send and Defer each queue a lambda
 * that runs on the loop thread and ends in Deliver, which finds the target's handler under the
 * mutex and calls it outside the lock. Only targets_ and stopped_ are guarded by mutex_, for
 * posting threads; timers_, oneShots_ and their counters are used without it. Once Stop has run,
 * Deliver hands nothing on, and Post, Defer and cross-thread Send return false.
 */
#include "gui/common/qt_event_loop.h"

#include <QCoreApplication>
#include <QThread>
#include <future>

namespace gui {

QtEventLoop::QtEventLoop(QObject* parent) : QObject(parent) {
    clock_.start();
}

QtEventLoop::~QtEventLoop() {
    Stop();
}

void QtEventLoop::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
}

platform::TargetId QtEventLoop::AddTarget(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    platform::TargetId id = nextTarget_++;
    // When the counter reaches kNoTarget it restarts at 1, so that value is never returned as an
    // id.
    if (nextTarget_ == platform::kNoTarget) nextTarget_ = 1;
    targets_[id] = std::make_shared<Handler>(std::move(handler));
    return id;
}

void QtEventLoop::RemoveTarget(platform::TargetId target) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        targets_.erase(target);
    }
    // This sweep runs outside the lock and drops every timer of the target; LaterDeleter stops
    // each one at once, so none ticks again.
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->first.first == target)
            it = timers_.erase(it);
        else
            ++it;
    }
}

bool QtEventLoop::HasTarget(platform::TargetId target) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A stopped loop reports no targets, which is what makes Post, Defer and cross-thread Send
    // refuse.
    return !stopped_ && targets_.count(target) > 0;
}

bool QtEventLoop::Deliver(platform::TargetId target, const platform::LoopMessage& m) {
    std::shared_ptr<Handler> h;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) return false;
        auto it = targets_.find(target);
        if (it == targets_.end()) return false;
        h = it->second;  // the handler may remove its own target while it runs
    }
    (*h)(m);
    return true;
}

bool QtEventLoop::Post(platform::TargetId target, unsigned id, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!HasTarget(target)) return false;
    platform::LoopMessage m{id, wParam, lParam};
    // Deliver checks the target again, since it may be removed before the queued call runs; Post
    // has already returned true by then.
    return QMetaObject::invokeMethod(
        this, [this, target, m] { Deliver(target, m); }, Qt::QueuedConnection);
}

bool QtEventLoop::Send(platform::TargetId target, unsigned id, std::uintptr_t wParam, std::intptr_t lParam) {
    platform::LoopMessage m{id, wParam, lParam};
    // On the loop thread the message is handled at once; queueing it and waiting would block the
    // thread that has to run it.
    if (QThread::currentThread() == thread()) return Deliver(target, m);
    if (!HasTarget(target)) return false;
    // A promise rather than a blocking connection: if the loop stops first, the queued call is
    // dropped with the promise and the sender wakes up with false instead of waiting forever.
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> result = done->get_future();
    bool queued = QMetaObject::invokeMethod(
        this, [this, target, m, done] { done->set_value(Deliver(target, m)); }, Qt::QueuedConnection);
    if (!queued) return false;
    // Polling every 50 ms lets a Stop release the waiting sender even though the queued call, and
    // so the promise, is never run.
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) return false;
    }
    return result.get();
}

bool QtEventLoop::Defer(platform::TargetId target, Task task) {
    if (!task || !HasTarget(target)) return false;
    return QMetaObject::invokeMethod(
        this,
        [this, target, task = std::move(task)] {
            // Checked again when the task runs: a task whose target was removed, or whose loop
            // stopped, in the meantime is dropped.
            if (HasTarget(target)) task();
        },
        Qt::QueuedConnection);
}

QtEventLoop::TimerPtr QtEventLoop::MakeTimer() {
    return TimerPtr(new QTimer(this));
}

void QtEventLoop::SetTimer(platform::TargetId target, unsigned timerId, int ms) {
    // Setting an existing (target, timerId) again replaces its timer, so it restarts with the new
    // interval; a negative interval becomes 0.
    auto& slot = timers_[{target, timerId}];
    slot = MakeTimer();
    slot->setInterval(std::max(0, ms));
    connect(slot.get(), &QTimer::timeout, this, [this, target, timerId] {
        // Ticks go through Deliver, so they stop reaching the handler once the target is removed
        // or the loop stops; timerId travels as wParam.
        Deliver(target, {platform::kTimerMessage, timerId, 0});
    });
    slot->start();
}

void QtEventLoop::KillTimer(platform::TargetId target, unsigned timerId) {
    timers_.erase({target, timerId});
}

unsigned QtEventLoop::StartOneShot(int ms, TimeoutCallback callback) {
    unsigned id = nextOneShot_++;
    // After a wrap the counter skips 0, so 0 is never returned as a time-out id.
    if (nextOneShot_ == 0) nextOneShot_ = 1;
    TimerPtr t = MakeTimer();
    t->setSingleShot(true);
    t->setInterval(std::max(0, ms));
    connect(t.get(), &QTimer::timeout, this, [this, id, cb = std::move(callback)] {
        // Drop the timer first, then run: the callback may start another one-shot.
        auto it = oneShots_.find(id);
        // Erasing here deletes the timer from within its own timeout; LaterDeleter only schedules
        // the deletion, so the connection and the captured callback live until cb returns.
        if (it == oneShots_.end()) return;
        oneShots_.erase(it);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopped_) return;
        }
        cb(id);
    });
    t->start();
    // QTimer's timeout is emitted from the event loop, so even a 0 ms one-shot cannot run before
    // it is stored here.
    oneShots_[id] = std::move(t);
    return id;
}

void QtEventLoop::StopOneShot(unsigned timeoutId) {
    auto it = oneShots_.find(timeoutId);
    if (it == oneShots_.end()) return;
    oneShots_.erase(it);
}

std::int64_t QtEventLoop::NowMs() const {
    // Milliseconds since this loop was constructed.
    return clock_.elapsed();
}

}  // namespace gui
