#include "updater/app/update_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "link/usb_bus.h"
#include "platform/app_folders.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace updater {

namespace {

using platform::Buttons;
using platform::Icon;

std::string Fmt(const char* fmt, int n) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, n);
    return buf;
}

std::string TrimRight(const std::string& s) {
    return std::string(platform::TrimRightChars(s, " \t"));
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

UpdaterSession::UpdaterSession(platform::EventLoop& loop, platform::Prompter& prompter,
                               platform::Profile& settings, comm::LinkGlobals& link,
                               FlashLinkFactory flashFactory, std::string programFolder, UpdaterHooks hooks)
    : loop_(loop),
      prompter_(prompter),
      settings_(settings),
      link_(link),
      flashFactory_(std::move(flashFactory)),
      programFolder_(std::move(programFolder)),
      hooks_(std::move(hooks)) {
    link_.flavor = comm::LinkFlavor::Updater;
    s_ = ReadUpdaterSettings(settings_);
    msg_ = s_.msg;
    restartWaitMs_ = std::max(0, settings_.GetInt("Updates", "RestartWaitTime", kRestartWaitMs));
    c_.debugButtons = s_.debug != 0;
    target_ = loop_.AddTarget([this](const platform::LoopMessage& m) { OnMessage(m); });
}

UpdaterSession::~UpdaterSession() {
    loop_.KillTimer(target_, kTimerId);
    download_.reset();
    flash_.reset();
    comm::CloseLink(link_);
    loop_.RemoveTarget(target_);
}

void UpdaterSession::OverrideSource(int source, const std::string& base) {
    if (source < LocalDisk || source > BetaSite) return;
    s_.source = source;
    if (!base.empty() && source == WebSite) s_.url = base;
    if (!base.empty() && source == BetaSite) s_.beta = base;
}

void UpdaterSession::Changed() {
    if (hooks_.changed) hooks_.changed();
}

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
    if (handlerDepth_ == 0 && !asking_ && questions_.size() == 1) {
        AskWaiting();
        return;
    }
    if (!askDeferred_ && !asking_) {
        askDeferred_ = true;
        loop_.Defer(target_, [this] {
            askDeferred_ = false;
            AskWaiting();
        });
    }
}

void UpdaterSession::AskWaiting() {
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
    // What arrived meanwhile, in order, until one of them asks something again.
    while (!held_.empty() && questions_.empty()) {
        const platform::LoopMessage m = held_.front();
        held_.pop_front();
        OnMessage(m);
    }
}

void UpdaterSession::SetTimer(int ms) {
    loop_.SetTimer(target_, kTimerId, ms);
}
void UpdaterSession::KillTimer() {
    loop_.KillTimer(target_, kTimerId);
}

void UpdaterSession::SetStatus(const std::string& text) {
    c_.status = text;
    Changed();
}

void UpdaterSession::SetProgress(int pos, int max) {
    if (max >= 0) c_.progressMax = max;
    c_.progressPos = pos;
    Changed();
}

// ---------------------------------------------------------------------------------------------
// Connection

void UpdaterSession::Start() {
    for (int i = 0; i < kRowCount; ++i) HideRow(i);
    const int port = settings_.GetInt("Communication", "Port", 1);
    if (port > 0 && port <= comm::kMaxPortNumber) {
        c_.portChoice = comm::PortChoiceText(port);
        link_.autoScan = false;
        link_.port = port;
    } else {
        c_.portChoice = "Auto";
        link_.autoScan = true;
        link_.port = 0;
    }
    restartHint_ = false;
    Connect();
}

void UpdaterSession::DetectUsb() {
    bool found = false;
    if (hooks_.detectUsb) {
        found = hooks_.detectUsb();
    } else {
        comm::UsbBus* bus = link_.portOptions.usb;
        std::unique_ptr<comm::UsbBus> own;
        if (!bus && link_.portOptions.searchUsb) {
            own = comm::MakeSystemUsbBus();
            bus = own.get();
        }
        if (bus) {
            for (const comm::UsbDevice& d : bus->ListDevices()) {
                // Opening each bridge proves it is present and ours to use, as the device list
                // alone may name a bridge another program holds.
                comm::UsbHandle h = bus->OpenByLocation(d.location);
                comm::UsbDevice info;
                if (h.IsOpen() && bus->GetDeviceInfo(d.location, &info) &&
                    comm::IsInstrumentSerial(info.serialNumber))
                    found = true;
                h.Close();
            }
        }
    }
    usb_ = found;
    c_.usbText = found ? "USB Communication" : "  ";
    if (found) c_.portChooserEnabled = false;
    Changed();
}

void UpdaterSession::ClosePort() {
    KillTimer();
    flash_.reset();
    comm::CloseLink(link_);
    DetectUsb();
}

bool UpdaterSession::OpenPort() {
    platform::trace("OpenPort\n");
    const int chosen = comm::PortFromChoiceText(c_.portChoice);
    if (c_.portChoice != "Auto") {
        link_.autoScan = false;
        link_.port = chosen;
        if (hooks_.writePortSetting) comm::WriteLinkPort(settings_, chosen);
    } else if (!link_.autoScan) {
        link_.port = 0;
        if (hooks_.writePortSetting) comm::WriteLinkPort(settings_, 0);
        link_.autoScan = true;
    }
    link_.settings = comm::ReadUpdaterLinkSettings(settings_);
    flash_.reset();
    follow_.Apply(link_.portOptions);
    if (comm::OpenLink(link_, loop_, target_, nullptr) != 0 || !link_.channel) {
        follow_.ForgetOthers();
        return false;
    }
    if (flashFactory_)
        flash_ = flashFactory_(*link_.channel, link_.settings.timeoutMs, link_.settings.retries);
    return flash_ != nullptr;
}

void UpdaterSession::ResetRows() {
    for (int i = 0; i < kRowCount; ++i) {
        RowControls& r = c_.rows[static_cast<std::size_t>(i)];
        r.options.clear();
        r.selected = -1;
        r.option.clear();
        r.available.clear();
        r.installed.clear();
        r.checked = false;
    }
}

void UpdaterSession::HideRow(int i) {
    RowControls& r = c_.rows[static_cast<std::size_t>(Clamp(i))];
    r.visible = false;
    r.optionTextVisible = false;
    r.optionListVisible = false;
}

void UpdaterSession::Connect() {
    platform::trace("OnConnect\n");
    // A download still running belongs to the previous connection: it is cancelled, and its
    // completion message then finds no download and is dropped.
    download_.reset();
    ClosePort();
    ClearForConnect();
    OpenPort();
    state_ = DialogState::Connecting;
    if (flash_) flash_->RequestIdentity();
    SetTimer(s_.connectRetryTime);
}

void UpdaterSession::ClearForConnect() {
    optionOverride_ = false;
    compared_ = false;
    linkFailed_ = false;
    c_.progressPos = 0;
    for (int i = 0; i < kRowCount; ++i) {
        c_.rows[static_cast<std::size_t>(i)].label.clear();
        HideRow(i);
    }
    rowCount_ = 0;
    c_.portChooserEnabled = !usb_;
    c_.model.clear();
    c_.module.clear();
    c_.hardware.clear();
    c_.serial.clear();
    c_.version.clear();
    c_.status = "Connecting...";
    ResetRows();
    Changed();
}

void UpdaterSession::ChoosePort(const std::string& choiceText) {
    c_.portChoice = choiceText;
    link_.port = 0;
    Changed();
    loop_.Defer(target_, [this] { Connect(); });
}

void UpdaterSession::Reconnect() {
    c_.model.clear();
    c_.module.clear();
    c_.hardware.clear();
    c_.serial.clear();
    c_.version.clear();
    c_.status = Fmt("Reconnecting (%d)", reconnects_);
    ResetRows();
    KillTimer();
    Changed();
    if (!PortOpen()) {
        Connect();
        return;
    }
    ClosePort();
    SetTimer(s_.portCloseTime);
    state_ = DialogState::PortResting;
}

void UpdaterSession::ShowCannotCommunicate() {
    Error(kMsgCannotCommunicate);
}

void UpdaterSession::ShowIdentity() {
    KillTimer();
    reconnects_ = 0;
    c_.model = TrimRight(flash_->Model());
    c_.module = flash_->ModeText();
    c_.hardware = flash_->HardwareText();
    c_.serial = flash_->Serial();
    c_.version = flash_->VersionText();
    c_.portChoice = comm::PortChoiceText(link_.channel ? link_.channel->PortNumber() : link_.port);
    c_.picturePath.clear();
    if (IsSafeModelName(c_.model)) {
        const std::string pic = platform::JoinPath(programFolder_, c_.model + ".bmp");
        if (FileExists(pic)) c_.picturePath = pic;
    }
    c_.status = "Connected";
    ready_ = true;
    Changed();
    ObtainDescription();
}

// ---------------------------------------------------------------------------------------------
// Downloads

bool UpdaterSession::StartDownload(const std::string& address, unsigned completionMessage,
                                   DialogState state) {
    download_ = std::make_unique<UrlDownload>();
    download_->SetPolicy(s_.download);
    if (!download_->Start(loop_, target_, address, platform::JoinPath(programFolder_, "Temp.txt"),
                          completionMessage)) {
        SetStatus(download_->ErrorText());
        if (!download_->Refusal().empty()) Error(download_->Refusal());
        download_.reset();
        return false;
    }
    if (const std::string w = UrlDownload::PlainHttpWarning(address, s_.download);
        !w.empty() && !httpWarned_) {
        httpWarned_ = true;
        Warning(w);
    }
    state_ = state;
    return true;
}

int UpdaterSession::FinishDownload(const std::string& localPath) {
    if (!download_) return DownloadFailed;
    const int error = download_->Error();
    if (error != 0) SetStatus(download_->ErrorText());
    if (error != 0 && !download_->Refusal().empty()) Error(download_->Refusal());
    download_.reset();
    if (error != 0) return error;
    // The old copy stays until the new one is complete: rename replaces it in one step.
    std::error_code ec;
    std::filesystem::rename(platform::JoinPath(programFolder_, "Temp.txt"), localPath, ec);
    return ec ? DownloadFailed : 0;
}

void UpdaterSession::OnProgressMessage() {
    if (!download_) return;
    const DownloadProgress p = download_->LastProgress();
    SetStatus(DownloadStatusText(p.code, download_->Address(), p.done, p.total));
}

// ---------------------------------------------------------------------------------------------
// UPDATE, debug buttons, exit

void UpdaterSession::Update() {
    if (run_) {
        run_->Start();
        return;
    }
    Note("Programming is not available in this build.");
}

void UpdaterSession::SwitchToBoot() {
    KillTimer();
    if (!PortOpen()) OpenPort();
    if (!flash_) return;
    platform::trace("SwitchToBoot\n");
    state_ = DialogState::ManualSwitch;
    flash_->SwitchMode(1);
}

void UpdaterSession::SwitchToMain() {
    KillTimer();
    if (!PortOpen()) OpenPort();
    if (!flash_) return;
    platform::trace("SwitchToMain\n");
    state_ = DialogState::ManualSwitch;
    flash_->SwitchMode(0);
}

void UpdaterSession::ResetUnit() {
    KillTimer();
    if (!PortOpen()) OpenPort();
    if (!flash_) return;
    platform::trace("Reset target\n");
    state_ = DialogState::ResetSent;
    flash_->Reset(0);
}

void UpdaterSession::Exit() {
    KillTimer();
    download_.reset();
    flash_.reset();
    comm::CloseLink(link_);
}

// ---------------------------------------------------------------------------------------------
// The programming run's intents

void UpdaterSession::AwaitIdentityThenUpdate() {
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
    state_ = DialogState::ResetSent;
    SetTimer(2000);
}

// ---------------------------------------------------------------------------------------------
// Waiting for a meter that returns to its main program

void UpdaterSession::AwaitMeter() {
    KillTimer();
    state_ = DialogState::AwaitingMeter;
    restartDeadline_ = loop_.NowMs() + restartWaitMs_;
    restartTryMs_ = kFirstRestartTryMs;
    SetTimer(restartTryMs_);
}

// An answer that is not yet the main program's identity (NAK, none, the boot program): ask
// again later, or connect once the time is up and let that report what it finds.
void UpdaterSession::RetryMeterOrConnect() {
    KillTimer();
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
    link_.port = 0;
    if (!OpenPort()) {
        GiveUpScan();
        return;
    }
    const int port = link_.channel ? link_.channel->PortNumber() : link_.port;
    c_.portChoice = comm::PortChoiceText(port);
    if (s_.debug) Note(Fmt("Opened port COM%d.", port));
    if (flash_) flash_->RequestIdentity();
    state_ = DialogState::Scanning;
    SetTimer(2 * s_.connectRetryTime);
    Changed();
}

void UpdaterSession::WaitToScan() {
    state_ = DialogState::ScanWaiting;
    SetTimer(2 * s_.connectRetryTime);
}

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
    if (run_ && TrimRight(flash_->Model()) == run_->ExpectedModel() &&
        flash_->InstrumentMode() == run_->ExpectedMode()) {
        state_ = DialogState::Preparing;
        run_->OnScanFound();
        return;
    }
    ScanNextPort();
}

// ---------------------------------------------------------------------------------------------
// Messages

void UpdaterSession::OnMessage(const platform::LoopMessage& m) {
    if (QuestionPending()) {
        held_.push_back(m);
        return;
    }
    ++handlerDepth_;
    HandleMessage(m);
    --handlerDepth_;
}

void UpdaterSession::HandleMessage(const platform::LoopMessage& m) {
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

void UpdaterSession::OnTimer() {
    platform::trace("OnTimer %d\n", static_cast<int>(state_));
    switch (state_) {
        case DialogState::Idle:
            KillTimer();
            if (PortOpen()) {
                state_ = DialogState::KeepAliveOutstanding;
                flash_->KeepAlive();
            } else {
                OpenPort();
                SetTimer(kKeepAliveMs);
            }
            break;
        case DialogState::Connecting:
            KillTimer();
            if (++reconnects_ > 3) {
                ShowCannotCommunicate();
                reconnects_ = 0;
                ReEnableControls();
                if (run_) run_->OnFailure();
            }
            Reconnect();
            break;
        case DialogState::Preparing:
            KillTimer();
            if (!OpenPort()) {
                if (s_.debug) {
                    Ask("Note", "Com port no longer valid. Try other ports? ", Buttons::OkCancel,
                        Icon::Question, [this](platform::Answer a) {
                            if (a != platform::Answer::Cancel) WaitToScan();
                        });
                    break;
                }
                WaitToScan();
            } else {
                flash_->RequestIdentity();
            }
            break;
        case DialogState::Finishing:
            KillTimer();
            if (run_) run_->OnTimer();
            break;
        case DialogState::ManualSwitch:
            KillTimer();
            state_ = DialogState::Idle;
            OpenPort();
            if (flash_) flash_->RequestIdentity();
            Note("Switch complete.");
            break;
        case DialogState::PortResting:
            KillTimer();
            Connect();
            break;
        case DialogState::ResetSent:
            ClosePort();
            ready_ = false;
            DisableControls();
            SetTimer(s_.portCloseTime);
            state_ = DialogState::PortResting;
            break;
        case DialogState::ReadingInstalled:
            KillTimer();
            ReadCurrentRow();
            break;
        case DialogState::AwaitingMeter:
            KillTimer();
            if (!PortOpen()) OpenPort();
            // The answer decides, or the link's own report that none came.
            if (flash_)
                flash_->RequestIdentity();
            else
                RetryMeterOrConnect();
            break;
        case DialogState::Scanning: ScanNextPort(); break;
        case DialogState::ScanWaiting: StartScan(); break;
        default:
            if (s_.debug) {
                Note(Fmt("Timeout from state %d", static_cast<int>(state_)));
                state_ = DialogState::Idle;
            }
            break;
    }
}

void UpdaterSession::Dispatch(flash::FlashResult code) {
    if (code == flash::FlashIdentity && flash_ && !follow_.Accept(PortDevice(), flash_->Serial()) &&
        OtherMeterAnswered())
        return;
    if (state_ == DialogState::AwaitingMeter && code != flash::FlashWait) {
        if (code == flash::FlashIdentity && flash_ && flash_->InstrumentMode() == 0) {
            // Back on the same port: this identity is the connection's first.
            KillTimer();
            ClearForConnect();
            ShowIdentity();
        } else {
            RetryMeterOrConnect();
        }
        return;
    }
    switch (code) {
        case flash::FlashIdentity:
            if (state_ == DialogState::UpdateNeedsIdentity) {
                loop_.Defer(target_, [this] { Update(); });
            } else if (state_ == DialogState::Preparing) {
                if (run_) run_->OnResult(code);
            } else if (state_ == DialogState::Scanning) {
                OnScanIdentity();
            } else {
                ShowIdentity();
            }
            break;
        case flash::FlashModeAck:
            if (state_ == DialogState::Preparing || state_ == DialogState::Finishing) {
                if (run_) run_->OnResult(code);
            } else if (state_ == DialogState::ManualSwitch && flash_) {
                if (flash::Traits(flash_->Family()).reopensAfterModeSwitch) {
                    ClosePort();
                    SetTimer(s_.portCloseTime);
                }
            }
            break;
        case flash::FlashRecordAck:
        case flash::FlashEndAck:
        case flash::FlashEraseDone:
        case flash::FlashModuleFinished:
        case flash::FlashImageStoreErased:
        case flash::FlashFileCreated:
        case flash::FlashChunkWritten:
        case flash::FlashFileClosed:
        case flash::FlashModuleStarted:
        case flash::FlashModuleStatus:
            if (run_) run_->OnResult(code);
            break;
        case flash::FlashVersion: OnInstalled(true); break;
        case flash::FlashModuleAcked: OnInstalled(false); break;
        case flash::FlashNak:
            if (state_ == DialogState::ReadingInstalled && c_.module == "BOOT")
                Warning(
                    "Cannot gather installed versions while instrument is in boot mode. If this is the first "
                    "time you have received this message, try powering unit off and back on then "
                    "reconnecting. Otherwise the main flash may be corrupt, try setting the check mark for "
                    "the "
                    "main program and click UPDATE.");
            else
                Error("NAK received from device.");
            linkFailed_ = true;
            ReEnableControls();
            if (run_) run_->OnFailure();
            break;
        case flash::FlashWait: break;
        case flash::FlashNoReply:
            if (s_.debug) Note(Fmt("Timeout response state %d", static_cast<int>(state_)));
            if (state_ == DialogState::Connecting || state_ == DialogState::Scanning) break;
            if (state_ == DialogState::Preparing || state_ == DialogState::Finishing) {
                if (s_.debug) {
                    Ask("Note", "No response from device on present port. Try other ports? ",
                        Buttons::OkCancel, Icon::Question, [this](platform::Answer a) {
                            if (a != platform::Answer::Cancel) WaitToScan();
                        });
                    break;
                }
                WaitToScan();
                break;
            }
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
        case flash::FlashResetAck:
            if (state_ == DialogState::Finishing || state_ == DialogState::Preparing ||
                state_ == DialogState::Programming || state_ == DialogState::UpdateStarted) {
                if (run_) run_->OnResult(code);
                break;
            }
            // A reset from the debug button: the meter restarts, so the port is closed and the
            // timer in state 14 reconnects, whatever the memory family.
            ClosePort();
            SetTimer(s_.portCloseTime);
            break;
        case flash::FlashKeepAliveAnswered:
            KillTimer();
            if (state_ == DialogState::KeepAliveOutstanding) {
                state_ = DialogState::Idle;
                SetTimer(kKeepAliveMs);
            }
            break;
        case flash::FlashKeepAliveLost:
            KillTimer();
            if (state_ == DialogState::KeepAliveOutstanding) Reconnect();
            break;
        case flash::FlashDeviceError:
            linkFailed_ = true;
            Error("Error from device communication driver.");
            ReEnableControls();
            c_.status.clear();
            c_.progressPos = 0;
            Changed();
            if (run_) run_->OnFailure();
            break;
        default:
            ReEnableControls();
            linkFailed_ = true;
            Error("Unexpected response from device.");
            c_.status.clear();
            Changed();
            if (run_) run_->OnFailure();
            break;
    }
}

std::vector<std::string> RowLines(const UpdaterSession& s) {
    std::vector<std::string> lines;
    for (int i = 0; i < s.ComponentCount(); ++i) {
        const RowControls& r = s.Controls().rows[static_cast<std::size_t>(i)];
        if (!r.visible) continue;
        std::string option = r.option;
        if (!r.optionTextVisible && r.selected >= 0 && r.selected < static_cast<int>(r.options.size()))
            option = r.options[static_cast<std::size_t>(r.selected)];
        const char* state = r.checked ? "ticked" : r.checkEnabled ? "unticked" : "disabled";
        lines.push_back(std::to_string(i) + "\t" + r.label + "\t" + option + "\t" + r.available + "\t" +
                        r.installed + "\t" + state);
    }
    return lines;
}

}  // namespace updater
