#pragma once
// Message boxes. Logic objects report to the user only through this interface, so they run the
// same under Qt (QMessageBox), on the command line (stderr and flags) and in tests (a script).
#include <deque>
#include <string>
#include <vector>

namespace platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Icon { None, Information, Warning, Error, Question };
// Values of the classic dialog result codes, so stored or logged answers read the same.
enum class Answer { Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

struct Message {
    std::string title;
    std::string text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    // The cancelling button (Cancel, or No) is the default: Enter chooses it, and so does a
    // box that nobody answers. For questions whose yes cannot be undone.
    bool cancelDefault = false;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual Answer Show(const Message& m) = 0;

    Answer Show(const std::string& title, const std::string& text, Buttons b = Buttons::Ok,
                Icon i = Icon::None) {
        return Show(Message{title, text, b, i});
    }
};

// The answer a box gives when nobody chooses: its first button.
Answer DefaultAnswer(Buttons b);
// The same for a whole box: its cancelling button when that is its default.
Answer DefaultAnswer(const Message& m);

// For tests: records every box and answers from a queue; an empty queue answers with the box's
// default button.
class ScriptedPrompter : public Prompter {
public:
    using Prompter::Show;
    Answer Show(const Message& m) override;

    void Push(Answer a) { answers_.push_back(a); }
    const std::vector<Message>& Shown() const { return shown_; }
    void Clear() { shown_.clear(); }
    // The texts of the boxes shown so far, in order.
    std::vector<std::string> Texts() const;

private:
    std::deque<Answer> answers_;
    std::vector<Message> shown_;
};

// For command lines: prints "Title: text" on stderr and answers without asking: `yes` answers
// Yes/OK to questions, otherwise No (or Cancel where No is not offered).
class StderrPrompter : public Prompter {
public:
    explicit StderrPrompter(bool yes = false, bool quiet = false) : yes_(yes), quiet_(quiet) {}
    using Prompter::Show;
    Answer Show(const Message& m) override;
    const std::vector<Message>& Shown() const { return shown_; }

private:
    bool yes_;
    bool quiet_;
    std::vector<Message> shown_;
};

}  // namespace platform
