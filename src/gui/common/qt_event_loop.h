#pragma once
// The event loop of the GUI programs on Qt's own loop: posted and sent messages become queued
// calls on the loop thread, window timers and one-shot time-outs are QTimers.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/event_loop.h"

namespace gui {

class QtEventLoop : public QObject, public platform::EventLoop {
    Q_OBJECT
public:
    explicit QtEventLoop(QObject* parent = nullptr);
    ~QtEventLoop() override;

    platform::TargetId AddTarget(Handler handler) override;
    void RemoveTarget(platform::TargetId target) override;
    bool Post(platform::TargetId target, unsigned id, std::uintptr_t wParam = 0,
              std::intptr_t lParam = 0) override;
    bool Send(platform::TargetId target, unsigned id, std::uintptr_t wParam = 0,
              std::intptr_t lParam = 0) override;
    bool Defer(platform::TargetId target, Task task) override;
    void SetTimer(platform::TargetId target, unsigned timerId, int ms) override;
    void KillTimer(platform::TargetId target, unsigned timerId) override;
    unsigned StartOneShot(int ms, TimeoutCallback callback) override;
    void StopOneShot(unsigned timeoutId) override;
    std::int64_t NowMs() const override;

    // After this no message is delivered and Post/Send return false (the program is closing).
    void Stop();

private:
    bool Deliver(platform::TargetId target, const platform::LoopMessage& m);
    bool HasTarget(platform::TargetId target) const;

    mutable std::mutex mutex_;  // guards targets_ and stopped_ against posting threads
    std::map<platform::TargetId, std::shared_ptr<Handler>> targets_;
    platform::TargetId nextTarget_ = 1;
    bool stopped_ = false;

    // A timer may be killed from its own tick: it is stopped at once and deleted later.
    struct LaterDeleter {
        void operator()(QTimer* t) const {
            t->stop();
            t->deleteLater();
        }
    };
    using TimerPtr = std::unique_ptr<QTimer, LaterDeleter>;
    TimerPtr MakeTimer();

    std::map<std::pair<platform::TargetId, unsigned>, TimerPtr> timers_;
    std::map<unsigned, TimerPtr> oneShots_;
    unsigned nextOneShot_ = 1;
    QElapsedTimer clock_;
};

}  // namespace gui
