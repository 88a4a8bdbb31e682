#pragma once
// Message boxes on Qt.
#include <QPointer>
#include <QWidget>
#include <set>
#include <string>
#include <vector>

#include "platform/prompter.h"

namespace gui {

// A modal QMessageBox over the parent window.
class QtPrompter : public platform::Prompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    using Prompter::Show;
    platform::Answer Show(const platform::Message& m) override;
    void SetParent(QWidget* parent) { parent_ = parent; }

private:
    QPointer<QWidget> parent_;
};

// The prompter of a view. Outside drawing it asks at once. While the view draws (on screen or
// for a print job) a box would re-enter painting, so messages are kept and shown once drawing is
// over; a message that was already shown for this view is not shown again while its condition
// lasts, which keeps closing the box from repainting into the same box forever.
class ViewPrompter : public platform::Prompter {
public:
    explicit ViewPrompter(QWidget* parent) : box_(parent), parent_(parent) {}
    using Prompter::Show;
    platform::Answer Show(const platform::Message& m) override;

    void BeginDrawing() { drawing_ = true; }
    // Ends a drawing; the messages it raised are shown from the event loop.
    void EndDrawing();
    // Forget what was shown (the document was reloaded, the view's format changed).
    void Reset() { shown_.clear(); }
    // Boxes asked for so far (shown or waiting), so a caller can tell whether a failure was
    // already explained to the user.
    int Count() const { return count_; }

private:
    void ShowPending();

    QtPrompter box_;
    QPointer<QWidget> parent_;
    bool drawing_ = false;
    bool showing_ = false;
    int count_ = 0;
    std::vector<platform::Message> pending_;
    std::set<std::string> shown_;
};

}  // namespace gui
