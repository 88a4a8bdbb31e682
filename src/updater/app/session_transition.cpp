/*
 * Maps a dialog state, an input (a timer tick or a link result) and facts about the session to a
 * Transition: an optional next state and the steps to perform, in order. The function only
 * decides; the session carries out the steps and applies the state. Each state handles the inputs
 * it expects, and everything else falls through to shared fallbacks: a stray timer is ignored, or
 * noted in debug, and a result takes its common meaning.
 */
#include "updater/app/session_transition.h"

namespace updater {

namespace {

using S = DialogState;
using Step = SessionStep;

Transition Stay(std::vector<Step> steps = {}) {
    // With no next state, the dialog stays where it is.
    return {std::nullopt, std::move(steps)};
}

Transition Enter(DialogState next, std::vector<Step> steps) {
    return {next, std::move(steps)};
}

// No answer after all retries while a component is prepared or the meter returns to its main
// program: the meter may have come back on another port, so the ports are scanned.
Transition LostDuringRun(const SessionFacts& f) {
    // With debug the user is told and asked before the scan; without it the dialog goes straight
    // to ScanWaiting.
    if (f.debug) return Stay({Step::NoteNoReply, Step::AskToScan});
    return Enter(S::ScanWaiting, {Step::WaitToScan});
}

// The timer in a state that does not expect it.
Transition StrayTimer(const SessionFacts& f) {
    // In debug the tick is noted and the dialog falls back to Idle; otherwise nothing happens.
    if (f.debug) return Enter(S::Idle, {Step::NoteTimeout});
    return Stay();
}

// A result that means the same in every state not handling it itself.
Transition AnyStateResult(flash::FlashResult r, const SessionFacts& f) {
    switch (r) {
        // An identity not claimed by the state's own handling is shown in the dialog.
        case flash::FlashIdentity: return Stay({Step::ShowIdentity});
        case flash::FlashModeAck: return Stay();
        case flash::FlashRecordAck:
        case flash::FlashEndAck:
        case flash::FlashEraseDone:
        case flash::FlashModuleFinished:
        case flash::FlashImageStoreErased:
        case flash::FlashFileCreated:
        case flash::FlashChunkWritten:
        case flash::FlashFileClosed:
        case flash::FlashModuleStarted:
        // These results are passed to the run wherever the state does not handle them itself.
        case flash::FlashModuleStatus: return Stay({Step::PassToRun});
        case flash::FlashVersion: return Stay({Step::StoreInstalled});
        case flash::FlashModuleAcked: return Stay({Step::StoreModuleAcked});
        case flash::FlashNak: return Stay({Step::FailNak});
        case flash::FlashWait: return Stay();
        case flash::FlashNoReply:
            if (f.debug) return Stay({Step::NoteNoReply, Step::FailNoReply});
            return Stay({Step::FailNoReply});
        // A reset from the debug button: the meter restarts, whatever its memory family.
        case flash::FlashResetAck: return Stay({Step::RestPort});
        case flash::FlashKeepAliveAnswered:
        case flash::FlashKeepAliveLost: return Stay({Step::StopTimer});
        case flash::FlashDeviceError: return Stay({Step::FailDriver});
        // Any other result is treated as unexpected and fails.
        default: return Stay({Step::FailUnexpected});
    }
}

}  // namespace

Transition NextTransition(DialogState state, SessionInput in, const SessionFacts& f) {
    const flash::FlashResult r = in.result;
    // A `break` leaves the state's own handling to the fallbacks at the end.
    switch (state) {
        case S::Idle:
            if (in.timer) {
                // Idle's timer keeps the link alive: with the port open, a keep-alive goes out and
                // the dialog waits for its answer; with it closed, the port is opened and the
                // timer is set again.
                if (f.portOpen) return Enter(S::KeepAliveOutstanding, {Step::StopTimer, Step::SendKeepAlive});
                return Stay({Step::StopTimer, Step::OpenPortForKeepAlive});
            }
            break;
        case S::Connecting:
            if (in.timer) {
                // Facts are gathered before the steps run: at reconnects_ 3 the tick counts to 4,
                // gives up (which resets it to 0) and still reconnects.
                if (f.connectTriesSpent)
                    return Stay(
                        {Step::StopTimer, Step::CountReconnect, Step::GiveUpConnecting, Step::Reconnect});
                return Stay({Step::StopTimer, Step::CountReconnect, Step::Reconnect});
            }
            // The connect timer decides when to try again.
            if (r == flash::FlashNoReply)
                return Stay(f.debug ? std::vector<Step>{Step::NoteNoReply} : std::vector<Step>{});
            break;
        case S::Preparing:
            if (in.timer) return Stay({Step::StopTimer, Step::ReopenForIdentity});
            // While a component is prepared, these results belong to the run; other results take
            // their shared meanings.
            if (r == flash::FlashIdentity || r == flash::FlashModeAck || r == flash::FlashResetAck)
                return Stay({Step::PassToRun});
            if (r == flash::FlashNoReply) return LostDuringRun(f);
            break;
        case S::Programming:
        case S::UpdateStarted:
            // Only a reset acknowledgement is special here; ticks fall to the stray-timer rule.
            if (!in.timer && r == flash::FlashResetAck) return Stay({Step::PassToRun});
            break;
        case S::Finishing:
            if (in.timer) return Stay({Step::StopTimer, Step::PassTimerToRun});
            if (r == flash::FlashModeAck || r == flash::FlashResetAck) return Stay({Step::PassToRun});
            if (r == flash::FlashNoReply) return LostDuringRun(f);
            break;
        case S::ManualSwitch:
            if (in.timer)
                return Enter(S::Idle,
                             {Step::StopTimer, Step::ReopenAfterManualSwitch, Step::NoteSwitchComplete});
            if (r == flash::FlashModeAck)
                return Stay(f.switchReopensPort ? std::vector<Step>{Step::RestPort} : std::vector<Step>{});
            break;
        case S::PortResting:
            if (in.timer) return Stay({Step::StopTimer, Step::Connect});
            break;
        case S::ResetSent:
            // The tick moves ResetSent to PortResting, whose own tick then connects.
            if (in.timer) return Enter(S::PortResting, {Step::CloseAfterReset});
            break;
        case S::KeepAliveOutstanding:
            // A tick while the keep-alive is outstanding is a stray one.
            if (in.timer) break;
            if (r == flash::FlashKeepAliveAnswered)
                return Enter(S::Idle, {Step::StopTimer, Step::KeepAliveLater});
            if (r == flash::FlashKeepAliveLost) return Stay({Step::StopTimer, Step::Reconnect});
            break;
        case S::UpdateNeedsIdentity:
            // When the identity asked for before an update arrives, the update is pressed again,
            // deferred.
            if (!in.timer && r == flash::FlashIdentity) return Stay({Step::PressUpdateLater});
            break;
        case S::ReadingInstalled:
            if (in.timer) return Stay({Step::StopTimer, Step::ReadNextRow});
            // A NAK while reading installed versions gets its own failure only when the meter is
            // in its boot program; otherwise it takes the shared NAK failure.
            if (r == flash::FlashNak && f.meterInBoot) return Stay({Step::FailBootRead});
            break;
        case S::Scanning:
            // Each scan tick moves to the next port, and an identity is checked against what the
            // run expects.
            if (in.timer) return Stay({Step::ScanNextPort});
            if (r == flash::FlashIdentity) return Stay({Step::CheckScanIdentity});
            // The scan timer moves on to the next port.
            if (r == flash::FlashNoReply)
                return Stay(f.debug ? std::vector<Step>{Step::NoteNoReply} : std::vector<Step>{});
            break;
        case S::ScanWaiting:
            if (in.timer) return Stay({Step::StartScan});
            break;
        case S::AwaitingMeter:
            // AwaitingMeter returns for every input and never reaches the fallbacks.
            if (in.timer) return Stay({Step::StopTimer, Step::AskMeterAgain});
            if (r == flash::FlashWait) return Stay();
            // Back on the same port: this identity is the connection's first.
            if (r == flash::FlashIdentity && f.mainProgramAnswered)
                return Stay({Step::StopTimer, Step::ClearForConnect, Step::ShowIdentity});
            // Anything else (NAK, no answer, the boot program) is a meter still restarting.
            return Stay({Step::RetryMeterOrConnect});
        case S::FetchingFile:
        case S::FetchingMessage:
        // The fetch states handle nothing themselves.
        case S::FetchingPicture: break;
    }
    return in.timer ? StrayTimer(f) : AnyStateResult(r, f);
}

const char* StepName(SessionStep step) {
    switch (step) {
        case Step::StopTimer: return "StopTimer";
        case Step::SendKeepAlive: return "SendKeepAlive";
        case Step::OpenPortForKeepAlive: return "OpenPortForKeepAlive";
        case Step::KeepAliveLater: return "KeepAliveLater";
        case Step::CountReconnect: return "CountReconnect";
        case Step::GiveUpConnecting: return "GiveUpConnecting";
        case Step::Reconnect: return "Reconnect";
        case Step::Connect: return "Connect";
        case Step::RestPort: return "RestPort";
        case Step::CloseAfterReset: return "CloseAfterReset";
        case Step::ShowIdentity: return "ShowIdentity";
        case Step::ClearForConnect: return "ClearForConnect";
        case Step::ReadNextRow: return "ReadNextRow";
        case Step::StoreInstalled: return "StoreInstalled";
        case Step::StoreModuleAcked: return "StoreModuleAcked";
        case Step::PressUpdateLater: return "PressUpdateLater";
        case Step::PassToRun: return "PassToRun";
        case Step::PassTimerToRun: return "PassTimerToRun";
        case Step::ReopenForIdentity: return "ReopenForIdentity";
        case Step::ReopenAfterManualSwitch: return "ReopenAfterManualSwitch";
        case Step::NoteSwitchComplete: return "NoteSwitchComplete";
        case Step::AskMeterAgain: return "AskMeterAgain";
        case Step::RetryMeterOrConnect: return "RetryMeterOrConnect";
        case Step::CheckScanIdentity: return "CheckScanIdentity";
        case Step::ScanNextPort: return "ScanNextPort";
        case Step::StartScan: return "StartScan";
        case Step::WaitToScan: return "WaitToScan";
        case Step::AskToScan: return "AskToScan";
        case Step::NoteTimeout: return "NoteTimeout";
        case Step::NoteNoReply: return "NoteNoReply";
        case Step::FailNak: return "FailNak";
        case Step::FailBootRead: return "FailBootRead";
        case Step::FailNoReply: return "FailNoReply";
        case Step::FailDriver: return "FailDriver";
        case Step::FailUnexpected: return "FailUnexpected";
    }
    // Reached only for a value outside the listed steps.
    return "?";
}

}  // namespace updater
