#pragma once
// Helpers of the GUI tests: answering modal boxes and waiting on the event loop.
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace guitest {

// Answers every modal message box that appears with the next button of the list (the last one
// repeats), and keeps their texts.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::vector<QMessageBox::StandardButton> answers = {QMessageBox::Ok})
        : answers_(std::move(answers)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            texts_.push_back(box->text().toStdString());
            titles_.push_back(box->windowTitle().toStdString());
            defaults_.push_back(box->defaultButton() ? box->standardButton(box->defaultButton())
                                                     : QMessageBox::NoButton);
            auto b = answers_[std::min(next_++, answers_.size() - 1)];
            if (QAbstractButton* button = box->button(b))
                button->click();
            else
                box->reject();
        });
        timer_.start();
    }
    const std::vector<std::string>& Texts() const { return texts_; }
    const std::vector<std::string>& Titles() const { return titles_; }
    // The button Enter would have pressed in each box.
    const std::vector<QMessageBox::StandardButton>& Defaults() const { return defaults_; }

private:
    QTimer timer_;
    std::vector<QMessageBox::StandardButton> answers_;
    size_t next_ = 0;
    std::vector<std::string> texts_, titles_;
    std::vector<QMessageBox::StandardButton> defaults_;
};

// Runs the event loop until `done` holds or `ms` pass; returns `done()`. The time is a safety net
// against a hang, never part of what is tested: keep it generous for a loaded machine.
inline bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace guitest
