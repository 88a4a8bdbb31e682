/*
 * Feed turns each timer tick or link result into a Transition from NextTransition, using the facts
 * that Facts gathers, and Perform then carries out its steps in order against the link, the timer,
 * the dialog controls and any programming run. The run's intent methods set the dialog state
 * directly, without a transition. Waiting for a restarting meter retries at doubling intervals up
 * to a deadline. The port scan opens ports one after another until an identity matches the model
 * and mode the run expects.
 */
#include <algorithm>
#include <cstdio>

#include "platform/text.h"
#include "platform/trace.h"
#include "updater/app/update_session.h"

// The updater dialog's state machine carried out: each input goes through NextTransition and the
// session performs the steps it names; the programming run's intents, waiting for a meter that
// returns to its main program, and the port scan that looks for a meter that moved.

namespace updater {

namespace {

using platform::Buttons;
using platform::Icon;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Inputs

SessionFacts UpdaterSession::Facts() const {
    SessionFacts f;
    f.portOpen = PortOpen();
    f.debug = s_.debug != 0;
    // True once three reconnects have been counted.
    f.connectTriesSpent = reconnects_ >= 3;
    f.meterInBoot = c_.module == "BOOT";
    f.mainProgramAnswered = flash_ && flash_->InstrumentMode() == 0;
    f.switchReopensPort = flash_ && flash::Traits(flash_->Family()).reopensAfterModeSwitch;
    return f;
}

void UpdaterSession::Feed(SessionInput input) {
    if (input.timer) platform::trace("OnTimer %d\n", static_cast<int>(state_));
    // An identity from another meter than the one followed goes no further (meter_follow.h).
    if (!input.timer && input.result == flash::FlashIdentity && flash_ &&
        !follow_.Accept(PortDevice(), flash_->Serial()) && OtherMeterAnswered())
        return;
    const DialogState from = state_;
    const Transition t = NextTransition(from, input, Facts());
    // The state changes before the steps run, so a step that sets state_ itself has the last word;
    // steps that report the old state are given `from`.
    if (t.next) state_ = *t.next;
    for (const SessionStep step : t.steps) Perform(step, from, input.result);
}

void UpdaterSession::Perform(SessionStep step, DialogState from, flash::FlashResult result) {
    using Step = SessionStep;
    switch (step) {
        case Step::StopTimer: KillTimer(); break;
        case Step::SendKeepAlive:
            if (flash_) flash_->KeepAlive();
            break;
        case Step::OpenPortForKeepAlive:
            OpenPort();
            // The timer is set even when the port did not open, so the next Idle tick, finding it
            // still closed, tries again.
            SetTimer(kKeepAliveMs);
            break;
        case Step::KeepAliveLater: SetTimer(kKeepAliveMs); break;
        case Step::CountReconnect: ++reconnects_; break;
        case Step::GiveUpConnecting:
            ShowCannotCommunicate();
            // The count is reset so that a later Connecting phase gets its full tries again.
            reconnects_ = 0;
            ReEnableControls();
            if (run_) run_->OnFailure();
            break;
        case Step::Reconnect: Reconnect(); break;
        case Step::Connect: Connect(); break;
        case Step::RestPort:
            ClosePort();
            SetTimer(s_.portCloseTime);
            break;
        case Step::CloseAfterReset:
            ClosePort();
            ready_ = false;
            DisableControls();
            SetTimer(s_.portCloseTime);
            break;
        case Step::ShowIdentity: ShowIdentity(); break;
        case Step::ClearForConnect: ClearForConnect(); break;
        case Step::ReadNextRow: ReadCurrentRow(); break;
        case Step::StoreInstalled: OnInstalled(true); break;
        case Step::StoreModuleAcked: OnInstalled(false); break;
        // Update runs through Later, after the current handler and behind any held work, not
        // inside the identity's own handling.
        case Step::PressUpdateLater: Later([this] { Update(); }); break;
        case Step::PassToRun:
            if (run_) run_->OnResult(result);
            break;
        case Step::PassTimerToRun:
            if (run_) run_->OnTimer();
            break;
        case Step::ReopenForIdentity:
            // On Preparing's timer the meter should be back; if the port cannot be reopened, the
            // ports may be scanned.
            if (OpenPort())
                flash_->RequestIdentity();
            else
                AskToScan("Com port no longer valid. Try other ports? ");
            break;
        case Step::ReopenAfterManualSwitch:
            OpenPort();
            if (flash_) flash_->RequestIdentity();
            break;
        case Step::NoteSwitchComplete: Note("Switch complete."); break;
        case Step::AskMeterAgain:
            if (!PortOpen()) OpenPort();
            // The answer decides, or the link's own report that none came.
            if (flash_)
                flash_->RequestIdentity();
            else
                RetryMeterOrConnect();
            break;
        case Step::RetryMeterOrConnect: RetryMeterOrConnect(); break;
        case Step::CheckScanIdentity: OnScanIdentity(); break;
        case Step::ScanNextPort: ScanNextPort(); break;
        case Step::StartScan: StartScan(); break;
        case Step::WaitToScan: WaitToScan(); break;
        case Step::AskToScan: AskToScan("No response from device on present port. Try other ports? "); break;
        case Step::NoteTimeout: Note("Timeout from state " + std::to_string(static_cast<int>(from))); break;
        case Step::NoteNoReply:
            Note("Timeout response state " + std::to_string(static_cast<int>(from)));
            break;
        case Step::FailNak:
            Error("NAK received from device.");
            linkFailed_ = true;
            ReEnableControls();
            if (run_) run_->OnFailure();
            break;
        case Step::FailBootRead:
            Warning(
                "Cannot gather installed versions while instrument is in boot mode. If this is the first "
                "time you have received this message, try powering unit off and back on then "
                "reconnecting. Otherwise the main flash may be corrupt, try setting the check mark for the "
                "main program and click UPDATE.");
            linkFailed_ = true;
            ReEnableControls();
            if (run_) run_->OnFailure();
            break;
        // Unlike FailNak and FailBootRead, this also clears the status text and progress bar;
        // FailUnexpected clears only the status.
        case Step::FailNoReply:
            linkFailed_ = true;
            Error(
                "No response from device. Make sure unit is powered on and connected, then press CONNECT to "
                "try again.");
            ReEnableControls();
            c_.status.clear();
            c_.progressPos = 0;
            Changed();
            if (run_) run_->OnFailure();
            break;
        case Step::FailDriver:
            linkFailed_ = true;
            Error("Error from device communication driver.");
            ReEnableControls();
            c_.status.clear();
            c_.progressPos = 0;
            Changed();
            if (run_) run_->OnFailure();
            break;
        case Step::FailUnexpected:
            ReEnableControls();
            linkFailed_ = true;
            Error("Unexpected response from device.");
            c_.status.clear();
            Changed();
            if (run_) run_->OnFailure();
            break;
    }
}

// The meter is gone from its port while the run waits for it: scan the ports for it; with the
// debug setting, only when the user agrees.
void UpdaterSession::AskToScan(const std::string& question) {
    // Without the debug setting the scan is always scheduled; with it, Cancel leaves the state as
    // it was.
    if (!s_.debug) {
        WaitToScan();
        return;
    }
    Ask("Note", question, Buttons::OkCancel, Icon::Question, [this](platform::Answer a) {
        if (a != platform::Answer::Cancel) WaitToScan();
    });
}

// ---------------------------------------------------------------------------------------------
// The programming run's intents

void UpdaterSession::AwaitIdentityThenUpdate() {
    // These intents set state_ directly for the run, so the next input is routed by NextTransition
    // from the new state.
    state_ = DialogState::UpdateNeedsIdentity;
    if (flash_) flash_->RequestIdentity();
}

void UpdaterSession::BeginUpdate() {
    KillTimer();
    state_ = DialogState::UpdateStarted;
}

void UpdaterSession::AwaitModeSwitch() {
    state_ = DialogState::Preparing;
}

void UpdaterSession::ReopenAfterSwitch(bool returning) {
    ClosePort();
    // The port rests for portCloseTime; in Finishing the timer then goes to the run, and in
    // Preparing it reopens the port for an identity.
    state_ = returning ? DialogState::Finishing : DialogState::Preparing;
    SetTimer(s_.portCloseTime);
}

void UpdaterSession::SendingRecords() {
    state_ = DialogState::Programming;
}

void UpdaterSession::AwaitReturn() {
    state_ = DialogState::Finishing;
}

void UpdaterSession::ResetAndReconnect() {
    DisableControls();
    if (flash_) flash_->Reset(0);
    // After 2000 ms in ResetSent the port is closed and rests in PortResting, and that state's
    // timer then connects anew.
    state_ = DialogState::ResetSent;
    SetTimer(2000);
}

// ---------------------------------------------------------------------------------------------
// Waiting for a meter that returns to its main program

void UpdaterSession::AwaitMeter() {
    KillTimer();
    state_ = DialogState::AwaitingMeter;
    // The deadline is fixed here, once; retries only shorten their last wait to fit it.
    restartDeadline_ = loop_.NowMs() + restartWaitMs_;
    restartTryMs_ = kFirstRestartTryMs;
    SetTimer(restartTryMs_);
}

// An answer that is not yet the main program's identity (NAK, none, the boot program): ask
// again later, or connect once the time is up and let that report what it finds.
void UpdaterSession::RetryMeterOrConnect() {
    KillTimer();
    // The interval doubles before each retry and is capped; the timer takes the smaller of it and
    // the time left, so with a doubled try of 4000 ms and 3000 ms left it fires after 3000 ms.
    restartTryMs_ = std::min(2 * restartTryMs_, kLongestRestartTryMs);
    const std::int64_t left = restartDeadline_ - loop_.NowMs();
    if (left <= 0) {
        Connect();
        return;
    }
    state_ = DialogState::AwaitingMeter;
    SetTimer(static_cast<int>(std::min<std::int64_t>(restartTryMs_, left)));
}

// ---------------------------------------------------------------------------------------------
// Port scan

void UpdaterSession::StartScan() {
    if (s_.debug) Note("Auto reconnect");
    ClosePort();
    c_.portChoice = "Auto";
    link_.autoScan = true;
    // The scan starts from port 0 with auto-scan on; the port actually opened is read back from
    // the channel when one exists.
    link_.port = 0;
    // If no port opens, the scan ends with the cannot-communicate message and any run is told of
    // the failure.
    if (!OpenPort()) {
        GiveUpScan();
        return;
    }
    const int port = link_.channel ? link_.channel->PortNumber() : link_.port;
    c_.portChoice = comm::PortChoiceText(port);
    if (s_.debug) Note("Opened port COM" + std::to_string(port) + ".");
    if (flash_) flash_->RequestIdentity();
    state_ = DialogState::Scanning;
    // The first port gets twice the connect retry time, and later ports get it once.
    SetTimer(2 * s_.connectRetryTime);
    Changed();
}

void UpdaterSession::WaitToScan() {
    state_ = DialogState::ScanWaiting;
    SetTimer(2 * s_.connectRetryTime);
}

// Ends the scan in Idle with the reconnect count reset, as a failed connect does.
void UpdaterSession::GiveUpScan() {
    KillTimer();
    ShowCannotCommunicate();
    reconnects_ = 0;
    ReEnableControls();
    state_ = DialogState::Idle;
    if (run_) run_->OnFailure();
}

void UpdaterSession::ScanNextPort() {
    // Past the last port number the scan gives up (the link opener would start again at 1).
    if (link_.port >= comm::kMaxPortNumber) {
        ClosePort();
        GiveUpScan();
        return;
    }
    if (s_.debug) Note("Reconnect next port");
    ClosePort();
    c_.portChoice = "Auto";
    link_.autoScan = true;
    // link_.port is kept here, unlike in StartScan.
    if (!OpenPort()) {
        GiveUpScan();
        return;
    }
    const int port = link_.channel ? link_.channel->PortNumber() : link_.port;
    c_.portChoice = comm::PortChoiceText(port);
    if (s_.debug) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "Found %s on port COM %d.", run_ ? run_->ExpectedModel().c_str() : "",
                      port);
        Note(buf);
    }
    if (flash_) flash_->RequestIdentity();
    state_ = DialogState::Scanning;
    SetTimer(s_.connectRetryTime);
    Changed();
}

void UpdaterSession::OnScanIdentity() {
    KillTimer();
    if (s_.debug) Note("Connected to " + flash_->Model() + " " + flash_->ModeText());
    // A match needs the model, with trailing blanks and tabs removed, to equal the run's expected
    // model, and the instrument mode to be the same; without a run, the scan always moves on.
    if (run_ && std::string(platform::TrimRightChars(flash_->Model(), " \t")) == run_->ExpectedModel() &&
        flash_->InstrumentMode() == run_->ExpectedMode()) {
        state_ = DialogState::Preparing;
        run_->OnScanFound();
        return;
    }
    ScanNextPort();
}

}  // namespace updater
