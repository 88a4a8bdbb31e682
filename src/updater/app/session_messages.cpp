/*
 * Questions go into a queue and are shown one at a time through the prompter, never while one is
 * already on screen, and an answer's follow-up runs as handler work. Loop messages and deferred
 * tasks also run as handler work, counted in handlerDepth_; any that arrive while a question is
 * pending are held in arrival order and drained once it is answered. Downloads write to Temp.txt
 * in the program folder and are renamed onto their target only when complete.
 */
#include <filesystem>

#include "platform/app_folders.h"
#include "updater/app/update_session.h"

// The updater dialog's plumbing: the loop messages it is handed, the questions and messages it
// asks only after a handler has returned, deferred work, and the downloads of descriptions,
// pictures, messages and component files.

namespace updater {

namespace {

using platform::Buttons;
using platform::Icon;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Questions and messages

void UpdaterSession::Note(const std::string& text) {
    Ask("Note", text, Buttons::Ok, Icon::Information);
}
void UpdaterSession::Error(const std::string& text) {
    Ask("Error", text, Buttons::Ok, Icon::Error);
}
void UpdaterSession::Warning(const std::string& text) {
    Ask("Warning", text, Buttons::Ok, Icon::Warning);
}

void UpdaterSession::Ask(const std::string& title, const std::string& text, platform::Buttons buttons,
                         platform::Icon icon, std::function<void(platform::Answer)> then) {
    questions_.push_back({platform::Message{title, text, buttons, icon}, std::move(then)});
    // A question is shown at once only from outside any handler, with nothing on screen and no
    // other question queued; otherwise the queue is drained from the loop later.
    if (handlerDepth_ == 0 && !asking_ && questions_.size() == 1) {
        AskWaiting(false);
        return;
    }
    // One deferred drain covers any number of questions queued before it runs, and while a
    // question is on screen, the running drain picks up new ones.
    if (!askDeferred_ && !asking_) {
        askDeferred_ = true;
        loop_.Defer(target_, [this] {
            askDeferred_ = false;
            AskWaiting(true);
        });
    }
}

void UpdaterSession::AskWaiting(bool drainHeld) {
    // A call while a question is on screen returns at once, because the loop below already takes
    // any question added meanwhile.
    if (asking_) return;
    while (!questions_.empty()) {
        Question q = std::move(questions_.front());
        questions_.pop_front();
        asking_ = true;
        const platform::Answer answer = prompter_.Show(q.message);
        asking_ = false;
        if (q.then) {
            // The answer's consequences are handler work: their own questions wait their turn.
            ++handlerDepth_;
            q.then(answer);
            --handlerDepth_;
        }
    }
    // From the deferred task the held work drains right away; when called straight from Ask, the
    // drain is deferred to the loop instead of running inside the caller.
    if (drainHeld)
        DrainHeld();
    else if (!held_.empty())
        loop_.Defer(target_, [this] { DrainHeld(); });
}

// What arrived meanwhile, in order, until one of them asks something again (the question's own
// turn then drains the rest).
void UpdaterSession::DrainHeld() {
    while (!held_.empty() && !QuestionPending()) {
        const std::function<void()> task = std::move(held_.front());
        held_.pop_front();
        ++handlerDepth_;
        task();
        --handlerDepth_;
    }
}

void UpdaterSession::RunAsHandler(const std::function<void()>& task) {
    // Behind what is already held, so that the order of arrival is kept.
    if (QuestionPending() || !held_.empty()) {
        held_.push_back(task);
        return;
    }
    ++handlerDepth_;
    task();
    --handlerDepth_;
}

void UpdaterSession::Later(std::function<void()> task) {
    loop_.Defer(target_, [this, task = std::move(task)] { RunAsHandler(task); });
}

// ---------------------------------------------------------------------------------------------
// Messages

void UpdaterSession::OnMessage(const platform::LoopMessage& m) {
    // The message is copied into the task, since a held task runs after the caller's reference is
    // gone.
    RunAsHandler([this, m] { HandleMessage(m); });
}

void UpdaterSession::HandleMessage(const platform::LoopMessage& m) {
    // Each case first checks that the object it feeds exists, so a message arriving after that
    // object is gone is dropped.
    switch (m.id) {
        case comm::kPortMessage:
            if (link_.channel) link_.channel->OnPortEvent(static_cast<int>(m.wParam));
            break;
        case comm::kChannelMessage:
            if (flash_) Dispatch(flash_->OnChannelCode(static_cast<int>(m.wParam)));
            break;
        case platform::kTimerMessage:
            if (m.wParam == kTimerId) OnTimer();
            break;
        case kMsgDownloadProgress: OnProgressMessage(); break;
        case kMsgDescriptionFetched:
            if (download_) OnDescriptionFetched();
            break;
        case kMsgPictureFetched:
            if (download_) OnPictureFetched();
            break;
        case kMsgMessageFetched:
            if (download_) OnMessageFetched();
            break;
        case kMsgComponentFetched:
            if (run_) run_->OnComponentFetched();
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Downloads

bool UpdaterSession::StartDownload(const std::string& address, unsigned completionMessage,
                                   DialogState state) {
    // A new download replaces any earlier one held in download_.
    download_ = std::make_unique<UrlDownload>();
    download_->SetPolicy(s_.download);
    if (!download_->Start(loop_, target_, address, platform::JoinPath(programFolder_, "Temp.txt"),
                          completionMessage)) {
        SetStatus(download_->ErrorText());
        if (!download_->Refusal().empty()) Error(download_->Refusal());
        download_.reset();
        return false;
    }
    // The plain-HTTP warning is shown at most once per session.
    if (const std::string w = UrlDownload::PlainHttpWarning(address, s_.download);
        !w.empty() && !httpWarned_) {
        httpWarned_ = true;
        Warning(w);
    }
    // The dialog state changes only after the download has started.
    state_ = state;
    return true;
}

// Returns 0 when the file was downloaded and renamed into place, the download's own error code
// when it failed, and DownloadFailed when no download was running or the rename failed.
int UpdaterSession::FinishDownload(const std::string& localPath) {
    if (!download_) return DownloadFailed;
    const int error = download_->Error();
    if (error != 0) SetStatus(download_->ErrorText());
    if (error != 0 && !download_->Refusal().empty()) Error(download_->Refusal());
    download_.reset();
    if (error != 0) return error;
    // The old copy stays until the new one is complete: rename replaces it in one step.
    std::error_code ec;
    // The error_code overload reports a failed rename in ec instead of throwing.
    std::filesystem::rename(platform::JoinPath(programFolder_, "Temp.txt"), localPath, ec);
    return ec ? DownloadFailed : 0;
}

void UpdaterSession::OnProgressMessage() {
    if (!download_) return;
    const DownloadProgress p = download_->LastProgress();
    SetStatus(DownloadStatusText(p.code, download_->Address(), p.done, p.total));
}

}  // namespace updater
