#pragma once
// The updater dialog's state machine as one function: from the state and one input (the window
// timer or a result of the flash client) and the few facts about the session that decide a
// branch, the state entered and the steps the session then carries out. The function touches
// nothing, so tests drive it without a port; UpdaterSession::Feed carries the steps out.
#include <optional>
#include <string>
#include <vector>

#include "updater/flash/flash_client.h"

namespace updater {

// What the dialog waits for. The session alone changes it: the programming run states its intent
// (AwaitModeSwitch, SendingRecords, ...) and the session enters the state that serves it.
enum class DialogState {
    Idle = 0,
    Connecting = 1,
    Preparing = 2,
    Programming = 4,
    Finishing = 5,
    ManualSwitch = 6,
    FetchingFile = 9,
    FetchingMessage = 10,
    FetchingPicture = 11,
    PortResting = 13,
    ResetSent = 14,
    KeepAliveOutstanding = 15,
    UpdateStarted = 16,
    UpdateNeedsIdentity = 17,
    ReadingInstalled = 18,
    Scanning = 19,
    ScanWaiting = 20,
    // Back in the main program without a restart of the port ("S0" of families 0 and 4): the
    // identity is asked again, at growing intervals, until the meter answers from its main
    // program or "RestartWaitTime" has passed.
    AwaitingMeter = 21,
};

// One input: the window timer, or what the flash client made of a channel message.
struct SessionInput {
    bool timer = false;
    flash::FlashResult result = flash::FlashWait;

    static SessionInput Timer() { return {true, flash::FlashWait}; }
    static SessionInput Result(flash::FlashResult r) { return {false, r}; }
};

// What the session knows when the input arrives, where that decides the branch.
struct SessionFacts {
    bool portOpen = false;
    bool debug = false;  // "Updates"/"Debug": notes and questions about the port scan
    // The next connection time-out is the fourth in a row: the user is told and the count restarts.
    bool connectTriesSpent = false;
    bool meterInBoot = false;  // the connected meter reported its boot program
    // The last identity came from the meter's main program.
    bool mainProgramAnswered = false;
    // The connected meter's memory family restarts, and so drops its port, after a mode switch.
    bool switchReopensPort = false;
};

// The session's steps, carried out in the order given.
enum class SessionStep {
    StopTimer,
    SendKeepAlive,
    OpenPortForKeepAlive,  // the port was closed: open it and try the keep-alive later
    KeepAliveLater,
    CountReconnect,
    GiveUpConnecting,  // "Cannot communicate with device." and the controls back to the user
    Reconnect,         // close the port and let it rest, then connect (at once when it is closed)
    Connect,
    RestPort,  // the meter restarts: close its port and connect again after "PortCloseTime"
    CloseAfterReset,
    ShowIdentity,
    ClearForConnect,
    ReadNextRow,
    StoreInstalled,     // the header read's name and version
    StoreModuleAcked,   // a module version request acknowledged without a version: "N/A"
    PressUpdateLater,   // the identity UPDATE waited for has come: press it again
    PassToRun,          // the programming run handles this result
    PassTimerToRun,     // the restarting meter's port has rested
    ReopenForIdentity,  // open the port after a mode switch and ask the identity (scan when gone)
    ReopenAfterManualSwitch,
    NoteSwitchComplete,
    AskMeterAgain,
    RetryMeterOrConnect,
    CheckScanIdentity,
    ScanNextPort,
    StartScan,
    WaitToScan,
    AskToScan,  // the debug setting asks first whether to try other ports
    NoteTimeout,
    NoteNoReply,
    FailNak,
    FailBootRead,  // a NAK while reading the installed versions of a meter in its boot program
    FailNoReply,
    FailDriver,
    FailUnexpected,
};

struct Transition {
    // The state entered before the steps run; none when the state stays or a step's own course
    // decides it (connecting, reading the rows, the run's intents, the port scan).
    std::optional<DialogState> next;
    std::vector<SessionStep> steps;
};

Transition NextTransition(DialogState state, SessionInput input, const SessionFacts& facts);

// The step's name as traces and test failures show it.
const char* StepName(SessionStep step);

}  // namespace updater
