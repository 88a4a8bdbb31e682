#pragma once
// The logic of the updater's dialog: connecting, the meter's identity, the model description
// and its component rows, the installed versions, the keep-alive, reconnecting and the port
// scan, all one conversation driven by the port message (0x465), the channel message (0x466),
// the download messages (0x46A..0x46F) and window timer 1128 on the owner's event loop.
//
// The session keeps the values of every control; the Qt dialog and the command line show them
// and hand user actions back. The programming run (UPDATE) plugs in through UpdateRun.
//
// Where it lives: update_session.cpp (user actions, connecting up to the identity),
// session_transition.cpp (the state machine as one function of state and input),
// session_steps.cpp (the steps it names, the run's intents, waiting for a returning meter, the
// port scan), session_messages.cpp (loop messages, questions, deferred work, downloads) and
// update_rows.cpp (the description, the rows and the installed versions).
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/open_link.h"
#include "platform/event_loop.h"
#include "platform/prompter.h"
#include "updater/app/flash_link.h"
#include "updater/app/mdf.h"
#include "updater/app/meter_follow.h"
#include "updater/app/session_transition.h"
#include "updater/app/update_source.h"
#include "updater/app/url_download.h"

namespace platform {
class Profile;
}

namespace updater {

constexpr unsigned kTimerId = 1128;
constexpr int kRowCount = 10;
constexpr int kKeepAliveMs = 2000;
constexpr int kReadStartMs = 1000;
constexpr int kFirstRestartTryMs = 1000;
constexpr int kLongestRestartTryMs = 8000;

struct RowControls {
    bool visible = false;  // label, AVAILABLE, INSTALLED and check box
    std::string label;
    std::string option;  // the option text
    bool optionTextVisible = false;
    std::vector<std::string> options;  // the option list
    int selected = -1;
    bool optionListVisible = false;
    bool optionListEnabled = false;
    std::string available;
    std::string installed;
    bool checked = false;
    bool checkEnabled = false;
};

struct UpdaterControls {
    std::string model, module, version, serial, hardware;
    std::string portChoice = "Auto";
    bool portChooserEnabled = true;
    std::string usbText = "  ";
    std::string picturePath;  // the model picture to show; empty for none
    bool connectEnabled = true;
    bool exitEnabled = true;
    bool updateEnabled = false;
    bool debugButtons = false;
    std::string status;
    int progressMax = 100;
    int progressPos = 0;
    std::array<RowControls, kRowCount> rows;
};

// What the dialog keeps per row beside its controls.
struct RowData {
    std::string installedId;
    std::string installedVersion;
    bool notInstalled = false;
    // The header read found only the mark that points to a next sector the component does not
    // have: the installed version is unknown ("?").
    bool versionUnknown = false;
    std::string fileName;
    std::string localPath;
};

class UpdaterSession;

// The programming run. The session hands it UPDATE, the run's result codes, the timer in the
// run's states and the component file downloads, and asks it what a port scan looks for.
class UpdateRun {
public:
    virtual ~UpdateRun() = default;
    virtual void Start() = 0;
    virtual void OnResult(flash::FlashResult code) = 0;
    virtual void OnTimer() = 0;
    virtual void OnComponentFetched() = 0;
    // The port scan found the expected meter in the expected mode (state is then Preparing).
    virtual void OnScanFound() = 0;
    virtual std::string ExpectedModel() const = 0;
    virtual int ExpectedMode() const = 0;
    // The rows have been read and compared (after every connection).
    virtual void OnRowsCompared() {}
    // The dialog reported a failure that ends whatever the run was doing: a link failure, a
    // meter not found again, a description that could not be obtained.
    virtual void OnFailure() {}
};

struct UpdaterHooks {
    std::function<void()> changed;
    // The dialog must close (a newer updater program is announced).
    std::function<void()> close;
    // USB bridge detection; without it the system's bus is asked.
    std::function<bool()> detectUsb;
    // A message file's text was shown (the command line prints it).
    std::function<void(const std::string& text)> messageShown;
    // "Communication"/"Port" is written by the port chooser (the command line turns it off).
    bool writePortSetting = true;
};

class UpdaterSession {
public:
    UpdaterSession(platform::EventLoop& loop, platform::Prompter& prompter, platform::Profile& settings,
                   comm::LinkGlobals& link, FlashLinkFactory flashFactory, std::string programFolder,
                   UpdaterHooks hooks = UpdaterHooks());
    ~UpdaterSession();
    UpdaterSession(const UpdaterSession&) = delete;
    UpdaterSession& operator=(const UpdaterSession&) = delete;

    // ---- User actions ------------------------------------------------------------------------
    void Start();  // dialog initialisation: port chooser from the settings, then Connect
    void Connect();
    // The CONNECT button: as Connect, and a meter the user did not choose is no longer followed.
    void ConnectAnew();
    // Follows the meter with this serial number (chosen by the user among several, or given on
    // the command line): a port that leads to another meter is closed again and left out.
    void FollowMeter(const std::string& serial) { follow_.Follow(serial, true); }
    const MeterFollow& Follow() const { return follow_; }
    void ChoosePort(const std::string& choiceText);
    void OptionChanged(int row, int selection);
    void CheckClicked(int row, bool checked);
    void Update();
    void SwitchToBoot();
    void SwitchToMain();
    void ResetUnit();
    void Exit();

    // ---- Messages ----------------------------------------------------------------------------
    void OnMessage(const platform::LoopMessage& m);
    // One input of the dialog's state machine (NextTransition), carried out at once.
    void Feed(SessionInput input);
    void OnTimer() { Feed(SessionInput::Timer()); }
    void Dispatch(flash::FlashResult result) { Feed(SessionInput::Result(result)); }
    // Runs `task` on the loop after the current handler, as a handler of the session: it waits
    // while a question is open, and what it asks is asked after it has returned.
    void Later(std::function<void()> task);

    // ---- Messages and questions to the user ---------------------------------------------------
    // Shows a message or asks a question; `then` runs with the answer. Asked from inside one of
    // the session's message handlers (or while another question is waiting) it is asked after
    // the handler has returned. While a question waits or is open, the session's port, channel,
    // timer and download messages and its deferred work (Later) are held and handled, in order,
    // once it has been answered: a box that runs its own event loop never lets them re-enter the
    // session. Asked from outside a handler (a user action) the box opens at once, and what was
    // held is handled after the action has returned.
    void Ask(const std::string& title, const std::string& text, platform::Buttons buttons,
             platform::Icon icon, std::function<void(platform::Answer)> then = {});
    // A question is waiting to be asked or is open.
    bool QuestionPending() const { return asking_ || !questions_.empty(); }

    // ---- State -------------------------------------------------------------------------------
    const UpdaterControls& Controls() const { return c_; }
    DialogState State() const { return state_; }
    platform::TargetId Target() const { return target_; }
    const Mdf& Description() const { return mdf_; }
    int ComponentCount() const { return rowCount_; }
    const RowData& Row(int i) const { return data_[static_cast<std::size_t>(Clamp(i))]; }
    bool Ready() const { return ready_; }
    // The description announced a newer updater program and the dialog must close.
    bool Closed() const { return closed_; }
    int ReconnectCount() const { return reconnects_; }
    int MessageCountShown() const { return msg_; }
    bool DescriptionFailed() const { return descriptionFailed_; }
    // The rows have been compared with the installed versions at least once since Connect.
    bool Compared() const { return compared_; }
    // A link failure was reported to the user (NAK, no response, driver error, no meter found).
    bool LinkFailed() const { return linkFailed_; }
    // Uses another source (and, for a web source, base address) than the settings name, without
    // writing the settings (the command line's --source and --url).
    void OverrideSource(int source, const std::string& base);
    const UpdaterSettings& Settings() const { return s_; }
    FlashLink* Flash() const { return flash_.get(); }
    bool PortOpen() const { return link_.channel && flash_; }
    int RestartWaitMs() const { return restartWaitMs_; }

    // ---- For the programming run -------------------------------------------------------------
    void SetRun(UpdateRun* run) { run_ = run; }
    // Test seam: puts the session in a state as if it had got there.
    void SetState(DialogState s) { state_ = s; }

    // ---- The run's intents -------------------------------------------------------------------
    // UPDATE without an open port: the identity is asked first, and its reply presses UPDATE again.
    void AwaitIdentityThenUpdate();
    // The run has started: the keep-alive stops.
    void BeginUpdate();
    // A mode switch, erase or reopened port is answered next (port scan on silence).
    void AwaitModeSwitch();
    // The meter restarts after a mode switch: the port rests and is opened again, and the
    // identity that follows continues the component (`returning`: the switch back at the end).
    void ReopenAfterSwitch(bool returning);
    // Records or module image chunks are answered next.
    void SendingRecords();
    // The switch back to the main program, a reset or a module finish is answered next.
    void AwaitReturn();
    // Reset the meter and reconnect after its port has rested.
    void ResetAndReconnect();
    // A keep-alive is outstanding (UPDATE waits for it).
    bool KeepAlivePending() const { return state_ == DialogState::KeepAliveOutstanding; }
    void SetTimer(int ms);
    void KillTimer();
    bool OpenPort();
    void ClosePort();
    void ReEnableControls();
    void DisableControls();
    // The meter is returning to its main program on the same port: wait for it (AwaitingMeter),
    // then connect.
    void AwaitMeter();
    void SetStatus(const std::string& text);
    void SetProgress(int pos, int max = -1);
    RowControls& RowControl(int i) { return c_.rows[static_cast<std::size_t>(Clamp(i))]; }
    RowData& MutableRow(int i) { return data_[static_cast<std::size_t>(Clamp(i))]; }
    bool& RestartHint() { return restartHint_; }
    // The selected option of a row (its IDENTIFIER, or the option text of a single version).
    std::string SelectedOption(int row) const;
    // Starts a download into the program folder's "Temp.txt"; false after putting its error
    // text in the status line.
    bool StartDownload(const std::string& address, unsigned completionMessage, DialogState state);
    // After a completion message: the error code, the download released, "Temp.txt" renamed to
    // `localPath` on success. Returns 0 or the download's error code.
    int FinishDownload(const std::string& localPath);
    void Changed();

private:
    static int Clamp(int i) { return i < 0 ? 0 : i >= kRowCount ? kRowCount - 1 : i; }
    void DetectUsb();
    void Reconnect();
    void ShowIdentity();
    void ShowCannotCommunicate();
    void ObtainDescription();
    void OnDescriptionFetched();
    void BuildRows();
    void OnPictureFetched();
    void StartReadingInstalled();
    void ReadCurrentRow();
    void OnInstalled(bool fromReply);
    void DropRowsFrom(int row);
    void ShowMessages();
    void OnMessageFetched();
    void CompareRows();
    void AutoTick(int row);
    void ResetRows();
    void HideRow(int row);
    void OnProgressMessage();
    void RetryMeterOrConnect();
    void ClearForConnect();
    void HandleMessage(const platform::LoopMessage& m);
    SessionFacts Facts() const;
    void Perform(SessionStep step, DialogState from, flash::FlashResult result);
    void AskToScan(const std::string& question);
    void WaitToScan();
    void StartScan();
    void ScanNextPort();
    void GiveUpScan();
    void OnScanIdentity();
    void Note(const std::string& text);
    void Error(const std::string& text);
    void Warning(const std::string& text);
    std::string DescriptionPath() const;

    platform::EventLoop& loop_;
    platform::Prompter& prompter_;
    platform::Profile& settings_;
    comm::LinkGlobals& link_;
    FlashLinkFactory flashFactory_;
    std::string programFolder_;
    UpdaterHooks hooks_;
    platform::TargetId target_ = platform::kNoTarget;

    UpdaterSettings s_;
    UpdaterControls c_;
    std::array<RowData, kRowCount> data_;
    Mdf mdf_;
    int rowCount_ = 0;
    std::unique_ptr<FlashLink> flash_;
    std::unique_ptr<UrlDownload> download_;
    UpdateRun* run_ = nullptr;

    DialogState state_ = DialogState::Idle;
    int reconnects_ = 0;
    int currentRow_ = 0;
    int msg_ = 0;
    bool ready_ = false;
    bool restartHint_ = false;
    bool optionOverride_ = false;
    int bootOverride_ = 0;
    bool usb_ = false;
    bool closed_ = false;
    bool descriptionFailed_ = false;
    bool compared_ = false;
    bool linkFailed_ = false;
    bool httpWarned_ = false;  // the plain http warning is shown once
    std::string descriptionFile_;

    struct Question {
        platform::Message message;
        std::function<void(platform::Answer)> then;
    };
    // `drainHeld` false: asked at once from outside a handler, whose course goes on after the
    // answer; what arrived meanwhile is handled after it, not in the middle of it.
    void AskWaiting(bool drainHeld);
    void DrainHeld();
    void RunAsHandler(const std::function<void()>& task);
    std::deque<Question> questions_;
    // Messages and deferred tasks that arrived while a question waited or was open, in order.
    std::deque<std::function<void()>> held_;
    bool asking_ = false;
    bool askDeferred_ = false;
    int handlerDepth_ = 0;

    // The meter followed through mode switches (meter_follow.h).
    MeterFollow follow_;
    // The identity that came is another meter's: its port is closed and another one tried.
    bool OtherMeterAnswered();
    std::string PortDevice() const;

    int restartWaitMs_ = kDefaultRestartWaitMs;
    std::int64_t restartDeadline_ = 0;
    int restartTryMs_ = kFirstRestartTryMs;
};

// A version text as the rows compare it: its leading number as "%f" reads it (blanks before it
// skipped, anything after it ignored: "2.05b" and "3.10" padded with 0xFF bytes read 2.05 and
// 3.1); 0 when it does not begin with a number.
float VersionNumber(const std::string& text);
// The installed version is not below the available one: the row needs no update, and a
// programmed row counts as confirmed.
bool VersionIsCurrent(const std::string& installed, const std::string& available);

// One line per shown row: "row<TAB>label<TAB>option<TAB>available<TAB>installed<TAB>state" with
// state "ticked", "unticked" or "disabled" (a check box the user cannot change while unticked).
std::vector<std::string> RowLines(const UpdaterSession& s);

// Message texts the dialog shows.
constexpr const char* kMsgCannotCommunicate =
    "Cannot communicate with device.\rRecommended actions:\r1) Check connections\r2) Try setting com port to "
    "auto.\r3) Unplug USB cord and reconnect.\r4) Cycle power on device.";
constexpr const char* kMsgInternetFailed =
    "Access to internet site failed.  Check internet connection and/or try again later.";

}  // namespace updater
