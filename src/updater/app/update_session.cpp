/*
 * Constructs and tears down the updater dialog's session, carries out the user's actions, and
 * connects to the meter as far as showing its identity. Connect closes any open port, clears the
 * controls, opens the port chosen in the port chooser, asks the meter for its identity and arms
 * the session timer; ShowIdentity then fills the controls from the meter link and goes on to
 * obtain the model description. A FlashLink, made by the factory over the link's channel, exists
 * only while the port is open. It is always released before the link is closed.
 */
#include "updater/app/update_session.h"

// The updater dialog's session: its construction, the user's actions, and connecting to the
// meter up to its identity.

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

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// The loop target registered here routes the session's messages to OnMessage, and the destructor
// removes it.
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
    restartWaitMs_ = s_.restartWaitMs;
    c_.debugButtons = s_.debug != 0;
    target_ = loop_.AddTarget([this](const platform::LoopMessage& m) { OnMessage(m); });
}

// The download and the meter link, which was built over the link's channel, are released before
// the link is closed. The target is removed last, after the timer is killed.
UpdaterSession::~UpdaterSession() {
    loop_.KillTimer(target_, kTimerId);
    download_.reset();
    flash_.reset();
    comm::CloseLink(link_);
    loop_.RemoveTarget(target_);
}

void UpdaterSession::OverrideSource(int source, const std::string& base) {
    // A source outside the LocalDisk..BetaSite range is ignored. A base address is used only for
    // the two web sources, and an empty base keeps the one from the settings.
    if (source < LocalDisk || source > BetaSite) return;
    s_.source = source;
    if (!base.empty() && source == WebSite) s_.url = base;
    if (!base.empty() && source == BetaSite) s_.beta = base;
}

void UpdaterSession::Changed() {
    if (hooks_.changed) hooks_.changed();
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
    // A negative `max` (the default) keeps the previous maximum.
    if (max >= 0) c_.progressMax = max;
    c_.progressPos = pos;
    Changed();
}

// ---------------------------------------------------------------------------------------------
// Connection

void UpdaterSession::Start() {
    for (int i = 0; i < kRowCount; ++i) HideRow(i);
    // A stored port within 1..kMaxPortNumber is used as a fixed port. Any other value, 0 included,
    // selects Auto with a port scan.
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
    // The hook, when set, replaces the bus query entirely.
    if (hooks_.detectUsb) {
        found = hooks_.detectUsb();
    } else {
        comm::UsbBus* bus = link_.portOptions.usb;
        // `own` keeps a system bus alive for this scan only, when none was configured and
        // searching USB is allowed.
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
    // A found bridge disables the port chooser. ClearForConnect enables it again only when `usb_`
    // is false.
    if (found) c_.portChooserEnabled = false;
    Changed();
}

void UpdaterSession::ClosePort() {
    // The timer is killed first so that a timeout from the old connection cannot fire. The meter
    // link goes before the link closes.
    KillTimer();
    flash_.reset();
    comm::CloseLink(link_);
    DetectUsb();
}

bool UpdaterSession::OpenPort() {
    platform::trace("OpenPort\n");
    const int chosen = comm::PortFromChoiceText(c_.portChoice);
    // A fixed choice is stored at once. Switching to Auto resets the port and the stored setting
    // only when a scan was not already set.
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
    // A failed open makes the meter follower forget the other meters it had noted.
    if (comm::OpenLink(link_, loop_, target_, nullptr) != 0 || !link_.channel) {
        follow_.ForgetOthers();
        return false;
    }
    if (flashFactory_)
        flash_ = flashFactory_(*link_.channel, link_.settings.timeoutMs, link_.settings.retries);
    // Without a factory, or when the factory returns null, the port counts as not open.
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
    // The timer is armed even when OpenPort failed, so the connect retry time still reaches the
    // state machine in Connecting.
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
    // Port 0 lets OpenPort take the port from the choice text. Connect is deferred so it runs as a
    // handler after this action returns.
    link_.port = 0;
    Changed();
    Later([this] { Connect(); });
}

void UpdaterSession::Reconnect() {
    c_.model.clear();
    c_.module.clear();
    c_.hardware.clear();
    c_.serial.clear();
    c_.version.clear();
    c_.status = "Reconnecting (" + std::to_string(reconnects_) + ")";
    ResetRows();
    KillTimer();
    Changed();
    // With no open port there is nothing to rest, so it connects at once. Otherwise the port is
    // closed and left to rest for portCloseTime in PortResting.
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
    // A successful identity resets the reconnect count shown in the status.
    reconnects_ = 0;
    c_.model = std::string(platform::TrimRightChars(flash_->Model(), " \t"));
    c_.module = flash_->ModeText();
    c_.hardware = flash_->HardwareText();
    c_.serial = flash_->Serial();
    c_.version = flash_->VersionText();
    // The channel's own port number is shown, so an Auto scan displays the port it found.
    c_.portChoice = comm::PortChoiceText(link_.channel ? link_.channel->PortNumber() : link_.port);
    c_.picturePath.clear();
    // The model name is checked before it becomes part of a file path, and a picture is shown only
    // if that file exists.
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
// UPDATE, debug buttons, exit

void UpdaterSession::Update() {
    // With a programming run attached, UPDATE is handed to it.
    if (run_) {
        run_->Start();
        return;
    }
    Note("Programming is not available in this build.");
}

void UpdaterSession::SwitchToBoot() {
    KillTimer();
    // Each debug button opens the port if needed and does nothing without a meter link.
    // ManualSwitch marks the meter's reply as belonging to the button.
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
    // ResetSent marks the reply to this reset.
    state_ = DialogState::ResetSent;
    flash_->Reset(0);
}

void UpdaterSession::Exit() {
    KillTimer();
    // These are the destructor's steps without removing the loop target, so the session can still
    // receive messages afterwards.
    download_.reset();
    flash_.reset();
    comm::CloseLink(link_);
}

}  // namespace updater
