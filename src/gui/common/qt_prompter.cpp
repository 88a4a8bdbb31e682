/*
 * Shows messages as modal Qt message boxes. QtPrompter maps the message's icon and button set onto
 * a QMessageBox, runs it, and maps the pressed button back to an answer. ViewPrompter wraps one
 * QtPrompter: while its view draws or a box is already up, it queues each message text not yet
 * shown or queued, answers at once with the message's default answer, and shows the queue from the
 * event loop after EndDrawing.
 */
#include "gui/common/qt_prompter.h"

#include <QMessageBox>
#include <QTimer>

namespace gui {

using platform::Answer;
using platform::Buttons;

platform::Answer QtPrompter::Show(const platform::Message& m) {
    // The QPointer gives null once the parent widget is destroyed, and the box then has no parent.
    QMessageBox box(parent_.data());
    box.setWindowTitle(QString::fromStdString(m.title));
    box.setText(QString::fromStdString(m.text));
    switch (m.icon) {
        case platform::Icon::Information: box.setIcon(QMessageBox::Information); break;
        case platform::Icon::Warning: box.setIcon(QMessageBox::Warning); break;
        case platform::Icon::Error: box.setIcon(QMessageBox::Critical); break;
        case platform::Icon::Question: box.setIcon(QMessageBox::Question); break;
        case platform::Icon::None: break;
    }
    QMessageBox::StandardButtons b;
    switch (m.buttons) {
        case Buttons::Ok: b = QMessageBox::Ok; break;
        case Buttons::OkCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
        case Buttons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
        case Buttons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
        case Buttons::RetryCancel: b = QMessageBox::Retry | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(b);
    if (m.cancelDefault) {
        const bool hasCancel = b.testFlag(QMessageBox::Cancel);
        // For YesNo, which has no Cancel button, No becomes both the default and the Escape
        // button.
        box.setDefaultButton(hasCancel ? QMessageBox::Cancel : QMessageBox::No);
        box.setEscapeButton(hasCancel ? QMessageBox::Cancel : QMessageBox::No);
    }
    switch (box.exec()) {
        case QMessageBox::Ok: return Answer::Ok;
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Retry: return Answer::Retry;
        default:
            // Escape or the close box: the box's cancelling answer.
            if (m.buttons == Buttons::Ok) return Answer::Ok;
            if (m.buttons == Buttons::YesNo) return Answer::No;
            return Answer::Cancel;
    }
}

platform::Answer ViewPrompter::Show(const platform::Message& m) {
    ++count_;
    // count_ grows for every request, including texts dropped below as already shown or queued.
    if (!drawing_ && !showing_) return box_.Show(m);
    if (!shown_.count(m.text)) {
        bool queued = false;
        for (const auto& p : pending_) queued = queued || p.text == m.text;
        if (!queued) pending_.push_back(m);
    }
    // The caller gets the default answer now; what the user later picks in the queued box is not
    // returned to anyone.
    return platform::DefaultAnswer(m);
}

void ViewPrompter::EndDrawing() {
    drawing_ = false;
    if (pending_.empty() || showing_) return;
    // Run by a 0 ms timer bound to the parent, so the boxes appear after the paint has returned,
    // and not at all if the parent is destroyed first.
    if (parent_)
        QTimer::singleShot(0, parent_.data(), [this] { ShowPending(); });
    else
        ShowPending();
}

void ViewPrompter::ShowPending() {
    if (showing_) return;
    showing_ = true;
    // box_.Show runs a modal loop that may repaint and queue more messages; this loop shows those
    // too, and showing_ keeps a nested ShowPending out.
    while (!pending_.empty()) {
        platform::Message m = pending_.front();
        pending_.erase(pending_.begin());
        // Recorded before the box opens, so a repaint while it is up does not queue the same text
        // again.
        shown_.insert(m.text);
        box_.Show(m);
    }
    showing_ = false;
}

}  // namespace gui
