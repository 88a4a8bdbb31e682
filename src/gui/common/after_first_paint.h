#pragma once
// Runs work once a window has been painted for the first time. A window shown at start-up gets
// painted only when the event loop handles its expose; work started before that (a port scan, a
// connection attempt, a message box) would keep the user looking at nothing.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <utility>

namespace gui {

namespace detail {

// Waits for the first expose of a window (Qt paints the whole window while it handles that event),
// then queues the work on the event loop, after the painting, and goes away.
class FirstExposeWatcher : public QObject {
public:
    FirstExposeWatcher(QWidget* widget, std::function<void()> work)
        : QObject(widget), widget_(widget), work_(std::move(work)) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Expose && watched == widget_->windowHandle() &&
            widget_->windowHandle()->isExposed())
            Fire();
        return false;
    }

    void Fire() {
        if (fired_) return;
        fired_ = true;
        if (QWindow* w = widget_->windowHandle()) w->removeEventFilter(this);
        QTimer::singleShot(0, widget_, [work = std::move(work_)] { work(); });
        deleteLater();
    }

private:
    QPointer<QWidget> widget_;
    std::function<void()> work_;
    bool fired_ = false;
};

}  // namespace detail

// Calls `work` on the event loop once `widget`'s window has been exposed and painted (at once,
// queued, when it already is). Call it after show(). The work is dropped with the widget.
inline void AfterFirstPaint(QWidget* widget, std::function<void()> work) {
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    auto* watcher = new detail::FirstExposeWatcher(top, std::move(work));
    if (!window || window->isExposed()) {
        watcher->Fire();
        return;
    }
    window->installEventFilter(watcher);
}

}  // namespace gui
