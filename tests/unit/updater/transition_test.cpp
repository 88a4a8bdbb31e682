// The updater dialog's state machine without a port: (state, input, facts) -> (state entered,
// steps), a row per transition of the connection, the keep-alive, the programming run, lost
// answers and time-outs, NAKs, the mode switch that restarts the meter and the reset.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "updater/app/session_transition.h"

namespace {

using updater::DialogState;
using updater::SessionFacts;
using updater::SessionInput;
using S = updater::DialogState;

// One table row: the label for SCOPED_TRACE, the state, input and facts given to NextTransition,
// the state it should name next, and the steps it should return.
struct Row {
    const char* what;
    DialogState state;
    SessionInput input;
    SessionFacts facts;
    // kStays (nullopt) expects the transition to name no next state.
    std::optional<DialogState> next;
    const char* steps;  // step names, blank-separated
};

// Short forms for the two kinds of input, so that each row fits on a line or two.
SessionInput Timer() {
    return SessionInput::Timer();
}
SessionInput R(flash::FlashResult r) {
    return SessionInput::Result(r);
}

// kPlain leaves every fact at its default; kDebug sets only debug.
constexpr SessionFacts kPlain{};
constexpr SessionFacts kDebug{.debug = true};
constexpr std::nullopt_t kStays = std::nullopt;

// Names are joined with single blanks and no leading one, so an empty step list gives "", as the
// stray-input rows expect.
std::string Steps(const updater::Transition& t) {
    std::string s;
    for (const updater::SessionStep step : t.steps) s += std::string(s.empty() ? "" : " ") + StepName(step);
    return s;
}

// Steps are compared as one string, so their order and count are checked, not just their presence.
void Check(const Row& r) {
    SCOPED_TRACE(r.what);
    const updater::Transition t = updater::NextTransition(r.state, r.input, r.facts);
    EXPECT_EQ(Steps(t), r.steps);
    // An absent next state becomes -1 on both sides, so the comparison and gtest's failure message
    // work on plain ints.
    EXPECT_EQ(t.next ? static_cast<int>(*t.next) : -1, r.next ? static_cast<int>(*r.next) : -1);
}

// With the port open, a due keep-alive is sent and the state becomes KeepAliveOutstanding; with
// the port closed, the port is opened first and the state stays Idle. An answer returns to Idle
// and schedules the next keep-alive, while a late answer in Idle only stops the timer.
TEST(SessionTransition, ConnectingReadingAndKeepingAlive) {
    const Row rows[] = {
        {"identity while connecting", S::Connecting, R(flash::FlashIdentity), kPlain, kStays, "ShowIdentity"},
        {"first header read", S::ReadingInstalled, Timer(), kPlain, kStays, "StopTimer ReadNextRow"},
        {"a header read back", S::ReadingInstalled, R(flash::FlashVersion), kPlain, kStays, "StoreInstalled"},
        {"a module acknowledges without a version", S::ReadingInstalled, R(flash::FlashModuleAcked), kPlain,
         kStays, "StoreModuleAcked"},
        {"keep-alive due", S::Idle, Timer(), SessionFacts{.portOpen = true}, S::KeepAliveOutstanding,
         "StopTimer SendKeepAlive"},
        {"keep-alive due, port closed", S::Idle, Timer(), kPlain, kStays, "StopTimer OpenPortForKeepAlive"},
        {"keep-alive answered", S::KeepAliveOutstanding, R(flash::FlashKeepAliveAnswered), kPlain, S::Idle,
         "StopTimer KeepAliveLater"},
        {"a late keep-alive answer", S::Idle, R(flash::FlashKeepAliveAnswered), kPlain, kStays, "StopTimer"},
        {"UPDATE waited for the identity", S::UpdateNeedsIdentity, R(flash::FlashIdentity), kPlain, kStays,
         "PressUpdateLater"},
    };
    for (const Row& r : rows) Check(r);
}

// In the run's states each listed flash result becomes PassToRun with no state change, as does a
// reset acknowledged in UpdateStarted. Timers differ: they reopen for the identity in Preparing
// and go to the run in Finishing. A mode acknowledgement in Idle yields nothing.
TEST(SessionTransition, ProgrammingRunResultsGoToTheRun) {
    const Row rows[] = {
        {"mode switched", S::Preparing, R(flash::FlashModeAck), kPlain, kStays, "PassToRun"},
        {"identity after the reopened port", S::Preparing, R(flash::FlashIdentity), kPlain, kStays,
         "PassToRun"},
        {"erase done", S::Preparing, R(flash::FlashEraseDone), kPlain, kStays, "PassToRun"},
        {"record written", S::Programming, R(flash::FlashRecordAck), kPlain, kStays, "PassToRun"},
        {"end of records", S::Programming, R(flash::FlashEndAck), kPlain, kStays, "PassToRun"},
        {"image chunk written", S::Programming, R(flash::FlashChunkWritten), kPlain, kStays, "PassToRun"},
        {"module status", S::Programming, R(flash::FlashModuleStatus), kPlain, kStays, "PassToRun"},
        {"reset while programming", S::Programming, R(flash::FlashResetAck), kPlain, kStays, "PassToRun"},
        {"reset as the run starts", S::UpdateStarted, R(flash::FlashResetAck), kPlain, kStays, "PassToRun"},
        {"switched back to the main program", S::Finishing, R(flash::FlashModeAck), kPlain, kStays,
         "PassToRun"},
        {"reset back to the main program", S::Finishing, R(flash::FlashResetAck), kPlain, kStays,
         "PassToRun"},
        {"the restarting meter's port has rested", S::Finishing, Timer(), kPlain, kStays,
         "StopTimer PassTimerToRun"},
        {"reopen after a mode switch", S::Preparing, Timer(), kPlain, kStays, "StopTimer ReopenForIdentity"},
        {"a stray mode acknowledgement", S::Idle, R(flash::FlashModeAck), kPlain, kStays, ""},
    };
    for (const Row& r : rows) Check(r);
}

// With connectTriesSpent set, GiveUpConnecting comes before Reconnect rather than replacing it.
// FlashNoReply while connecting or scanning yields nothing without debug, because the timer makes
// that decision. In Preparing and Finishing it leads to ScanWaiting, but with debug Preparing asks
// instead and stays.
TEST(SessionTransition, LostAnswersAndTimeOuts) {
    // In AwaitingMeter an identity counts as the meter's return only when mainProgramAnswered is
    // set. Otherwise, as with silence or a NAK, the meter is asked again, and FlashWait changes
    // nothing.
    const Row rows[] = {
        {"no identity, tries left", S::Connecting, Timer(), kPlain, kStays,
         "StopTimer CountReconnect Reconnect"},
        {"no identity, fourth time", S::Connecting, Timer(), SessionFacts{.connectTriesSpent = true}, kStays,
         "StopTimer CountReconnect GiveUpConnecting Reconnect"},
        {"the connect timer decides", S::Connecting, R(flash::FlashNoReply), kPlain, kStays, ""},
        {"the connect timer decides (debug)", S::Connecting, R(flash::FlashNoReply), kDebug, kStays,
         "NoteNoReply"},
        {"keep-alive lost", S::KeepAliveOutstanding, R(flash::FlashKeepAliveLost), kPlain, kStays,
         "StopTimer Reconnect"},
        {"port rested", S::PortResting, Timer(), kPlain, kStays, "StopTimer Connect"},
        {"silence while preparing: scan", S::Preparing, R(flash::FlashNoReply), kPlain, S::ScanWaiting,
         "WaitToScan"},
        {"silence while preparing (debug asks)", S::Preparing, R(flash::FlashNoReply), kDebug, kStays,
         "NoteNoReply AskToScan"},
        {"silence while returning: scan", S::Finishing, R(flash::FlashNoReply), kPlain, S::ScanWaiting,
         "WaitToScan"},
        {"silence while programming fails the run", S::Programming, R(flash::FlashNoReply), kPlain, kStays,
         "FailNoReply"},
        {"silence while reading (debug)", S::ReadingInstalled, R(flash::FlashNoReply), kDebug, kStays,
         "NoteNoReply FailNoReply"},
        {"scan: next port", S::Scanning, Timer(), kPlain, kStays, "ScanNextPort"},
        {"scan: the scan timer decides", S::Scanning, R(flash::FlashNoReply), kPlain, kStays, ""},
        {"scan: an identity", S::Scanning, R(flash::FlashIdentity), kPlain, kStays, "CheckScanIdentity"},
        {"scan: start", S::ScanWaiting, Timer(), kPlain, kStays, "StartScan"},
        {"a stray timer", S::Programming, Timer(), kPlain, kStays, ""},
        {"a stray timer (debug)", S::FetchingFile, Timer(), kDebug, S::Idle, "NoteTimeout"},
        {"meter returning: ask again", S::AwaitingMeter, Timer(), kPlain, kStays, "StopTimer AskMeterAgain"},
        {"meter returning: no answer yet", S::AwaitingMeter, R(flash::FlashNoReply), kDebug, kStays,
         "RetryMeterOrConnect"},
        {"meter returning: still in its boot program", S::AwaitingMeter, R(flash::FlashIdentity), kPlain,
         kStays, "RetryMeterOrConnect"},
        {"meter returned", S::AwaitingMeter, R(flash::FlashIdentity),
         SessionFacts{.mainProgramAnswered = true}, kStays, "StopTimer ClearForConnect ShowIdentity"},
        {"meter returning: the client goes on", S::AwaitingMeter, R(flash::FlashWait), kPlain, kStays, ""},
    };
    for (const Row& r : rows) Check(r);
}

// A NAK while reading fails differently when the meter is in its boot program, and a meter still
// restarting is retried instead of failed. Driver errors and unexpected or unasked replies each
// have their own failure step.
TEST(SessionTransition, NakAndOtherFailures) {
    const Row rows[] = {
        {"NAK while programming", S::Programming, R(flash::FlashNak), kPlain, kStays, "FailNak"},
        {"NAK while reading a meter in boot", S::ReadingInstalled, R(flash::FlashNak),
         SessionFacts{.meterInBoot = true}, kStays, "FailBootRead"},
        {"NAK while reading a meter in main", S::ReadingInstalled, R(flash::FlashNak), kPlain, kStays,
         "FailNak"},
        {"NAK from a meter still restarting", S::AwaitingMeter, R(flash::FlashNak), kPlain, kStays,
         "RetryMeterOrConnect"},
        {"driver error", S::Programming, R(flash::FlashDeviceError), kPlain, kStays, "FailDriver"},
        {"unexpected reply", S::Idle, R(flash::FlashUnexpected), kPlain, kStays, "FailUnexpected"},
        {"unasked header", S::Connecting, R(flash::FlashHeaderUnasked), kPlain, kStays, "FailUnexpected"},
    };
    for (const Row& r : rows) Check(r);
}

// A mode acknowledgement in ManualSwitch rests the port only for families whose switch reopens it,
// and the timer then ends the switch in Idle. After a reset, an acknowledgement rests the port,
// while a timer with no answer closes it and enters PortResting.
TEST(SessionTransition, ManualModeSwitchAndReset) {
    const Row rows[] = {
        {"switch of a family that restarts", S::ManualSwitch, R(flash::FlashModeAck),
         SessionFacts{.switchReopensPort = true}, kStays, "RestPort"},
        {"switch of a family that stays", S::ManualSwitch, R(flash::FlashModeAck), kPlain, kStays, ""},
        {"switch done", S::ManualSwitch, Timer(), kPlain, S::Idle,
         "StopTimer ReopenAfterManualSwitch NoteSwitchComplete"},
        {"reset button acknowledged", S::ResetSent, R(flash::FlashResetAck), kPlain, kStays, "RestPort"},
        {"reset button, no answer", S::ResetSent, Timer(), kPlain, S::PortResting, "CloseAfterReset"},
    };
    for (const Row& r : rows) Check(r);
}

}  // namespace
