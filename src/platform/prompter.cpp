/*
 * Decides the answers message boxes give when nobody chooses. The scripted test prompter returns
 * queued answers in order and falls back to the box's default. The stderr prompter derives its
 * answer from the buttons and its yes flag, and both prompters record each box before answering.
 */
#include "platform/prompter.h"

#include <cstdio>

namespace platform {

Answer DefaultAnswer(Buttons b) {
    switch (b) {
        case Buttons::Ok:
        case Buttons::OkCancel: return Answer::Ok;
        case Buttons::YesNo:
        case Buttons::YesNoCancel: return Answer::Yes;
        case Buttons::RetryCancel: return Answer::Retry;
    }
    // Reached only for a Buttons value outside the listed enumerators.
    return Answer::Ok;
}

Answer DefaultAnswer(const Message& m) {
    if (!m.cancelDefault) return DefaultAnswer(m.buttons);
    // With cancelDefault set, OkCancel, YesNoCancel and RetryCancel answer Cancel, while a lone OK
    // box still answers Ok.
    switch (m.buttons) {
        case Buttons::Ok: return Answer::Ok;
        case Buttons::YesNo: return Answer::No;
        default: return Answer::Cancel;
    }
}

Answer ScriptedPrompter::Show(const Message& m) {
    shown_.push_back(m);
    if (answers_.empty()) return DefaultAnswer(m);
    // Queued answers are returned as they were pushed, even one the box does not offer.
    Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

std::vector<std::string> ScriptedPrompter::Texts() const {
    std::vector<std::string> out;
    for (const auto& m : shown_) out.push_back(m.text);
    return out;
}

Answer StderrPrompter::Show(const Message& m) {
    shown_.push_back(m);
    if (!quiet_) std::fprintf(stderr, "%s: %s\n", m.title.c_str(), m.text.c_str());
    switch (m.buttons) {
        case Buttons::Ok: return Answer::Ok;
        case Buttons::OkCancel: return yes_ ? Answer::Ok : Answer::Cancel;
        case Buttons::YesNo:
        case Buttons::YesNoCancel: return yes_ ? Answer::Yes : Answer::No;
        // RetryCancel answers Cancel whatever the yes flag says, and Ok always answers Ok.
        case Buttons::RetryCancel: return Answer::Cancel;
    }
    return Answer::Ok;
}

}  // namespace platform
