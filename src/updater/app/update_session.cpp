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

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

std::string Trim(std::string s) {
    s = TrimRight(std::move(s));
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

std::string WithoutBlanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

float LeadingFloat(const std::string& s) {
    return std::strtof(Trim(s).c_str(), nullptr);
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    if (prefix.size() > s.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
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
    prompter_.Show("Note", text, Buttons::Ok, Icon::Information);
}
void UpdaterSession::Error(const std::string& text) {
    prompter_.Show("Error", text, Buttons::Ok, Icon::Error);
}
void UpdaterSession::Warning(const std::string& text) {
    prompter_.Show("Warning", text, Buttons::Ok, Icon::Warning);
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
    if (comm::OpenLink(link_, loop_, target_, nullptr) != 0 || !link_.channel) return false;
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
    ClosePort();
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
    OpenPort();
    state_ = Connecting;
    if (flash_) flash_->RequestIdentity();
    SetTimer(s_.connectRetryTime);
}

void UpdaterSession::ChoosePort(const std::string& choiceText) {
    c_.portChoice = choiceText;
    link_.port = 0;
    Changed();
    loop_.Post(target_, kCommandMessage, kConnectCommand);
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
    state_ = PortResting;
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

bool UpdaterSession::StartDownload(const std::string& address, unsigned completionMessage, int state) {
    download_ = std::make_unique<UrlDownload>();
    if (!download_->Start(loop_, target_, address, platform::JoinPath(programFolder_, "Temp.txt"),
                          completionMessage)) {
        SetStatus(download_->ErrorText());
        download_.reset();
        return false;
    }
    state_ = state;
    return true;
}

int UpdaterSession::FinishDownload(const std::string& localPath) {
    if (!download_) return DownloadFailed;
    const int error = download_->Error();
    if (error != 0) SetStatus(download_->ErrorText());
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
// Model description and rows

std::string UpdaterSession::DescriptionPath() const {
    return platform::JoinPath(programFolder_, descriptionFile_);
}

void UpdaterSession::ObtainDescription() {
    descriptionFailed_ = false;
    if (!IsSafeModelName(c_.model)) {
        // The model text names files and addresses; one that could leave the program folder or
        // change the address is not used at all.
        descriptionFailed_ = true;
        Error("Cannot find model description file.");
        mdf_.Clear();
        ReEnableControls();
        return;
    }
    descriptionFile_ = DescriptionFileName(c_.model, flash_ ? flash_->HardwareVersion() : 1.0f);
    const std::string base = SourceBase(s_);
    if (s_.source == LocalDisk) {
        BuildRows();
        return;
    }
    if (!StartDownload(RemoteAddress(base, c_.model, descriptionFile_), kMsgDescriptionFetched, FetchingFile))
        descriptionFailed_ = true;
}

void UpdaterSession::OnDescriptionFetched() {
    if (FinishDownload(DescriptionPath()) != 0) {
        descriptionFailed_ = true;
        Error(kMsgInternetFailed);
        ReEnableControls();
        return;
    }
    BuildRows();
}

void UpdaterSession::BuildRows() {
    const int havePicture = settings_.GetInt("Pictures", c_.model, 0);
    rowCount_ = 0;
    if (mdf_.Read(DescriptionPath(), flash_ ? flash_->HardwareVersion() : 1.0f) == 0) {
        descriptionFailed_ = true;
        Error("Cannot find model description file.");
        ReEnableControls();
        return;
    }
    for (auto& r : c_.rows) {
        r.options.clear();
        r.selected = -1;
    }
    if (mdf_.ProgramVersion() > kProgramVersion) {
        prompter_.Show(
            "Notice",
            "A newer version of this program is now available. \rDownload and install the new program "
            "from our web site. \r\r(" +
                s_.programUrl + ")",
            Buttons::Ok, Icon::Information);
        KillTimer();
        closed_ = true;
        if (hooks_.close) hooks_.close();
        return;
    }
    // The dialog has ten rows; components beyond them are not offered.
    rowCount_ = std::min(mdf_.ComponentCount(), kRowCount);
    for (int i = 0; i < rowCount_; ++i) {
        const MdfComponent& comp = mdf_.Component(i);
        RowControls& r = c_.rows[static_cast<std::size_t>(i)];
        RowData& d = data_[static_cast<std::size_t>(i)];
        d = RowData{};
        r.label = comp.name;
        r.visible = true;
        r.optionListEnabled = true;
        if (comp.versionCount == 1) {
            std::string id = mdf_.VersionOf(i, 0).identifier;
            if (id == "[Serial#]") id = c_.serial;
            r.option = id;
            r.optionTextVisible = true;
            r.optionListVisible = false;
        } else {
            for (int k = 0; k < comp.versionCount; ++k) r.options.push_back(mdf_.VersionOf(i, k).identifier);
            r.selected = 0;
            r.optionListVisible = true;
            r.optionTextVisible = false;
        }
        r.available = mdf_.VersionOf(i, 0).version;
    }
    Changed();
    if (s_.source != LocalDisk && havePicture < mdf_.PictureVersion()) {
        if (StartDownload(RemoteAddress(SourceBase(s_), c_.model, c_.model + ".bmp"), kMsgPictureFetched,
                          FetchingPicture))
            return;
        // A picture that cannot be fetched is not worth stopping for.
    }
    StartReadingInstalled();
}

void UpdaterSession::OnPictureFetched() {
    const std::string path = platform::JoinPath(programFolder_, c_.model + ".bmp");
    if (FinishDownload(path) != 0) {
        Error(kMsgInternetFailed);
        ReEnableControls();
        return;
    }
    settings_.WriteInt("Pictures", c_.model, mdf_.PictureVersion());
    c_.picturePath = path;
    Changed();
    StartReadingInstalled();
}

void UpdaterSession::StartReadingInstalled() {
    currentRow_ = 0;
    state_ = ReadingInstalled;
    SetTimer(kReadStartMs);
}

void UpdaterSession::ReadCurrentRow() {
    if (currentRow_ >= rowCount_) {
        ShowMessages();
        return;
    }
    if (!flash_) return;
    const MdfComponent& comp = mdf_.Component(currentRow_);
    const int module = ModuleOfKind(comp.spec.memKind);
    if (module < 0) {
        if (flash_->ReadHeader(comp.spec, comp.length) < 0) {
            Error("Invalid flash section on read request.");
            ReEnableControls();
            state_ = Idle;
        }
    } else if (module <= 3) {
        flash_->ReadModuleVersion(module);
    } else if (flash_->ModuleMask() & (1u << (module - 4))) {
        flash_->ReadModuleVersion(module);
    } else {
        DropRowsFrom(currentRow_);
        ShowMessages();
    }
}

void UpdaterSession::DropRowsFrom(int row) {
    for (int i = row; i < rowCount_; ++i) {
        RowControls& r = c_.rows[static_cast<std::size_t>(i)];
        HideRow(i);
        r.label.clear();
        r.option.clear();
        r.available.clear();
        r.installed.clear();
        r.options.clear();
        r.checked = false;
    }
    rowCount_ = std::max(0, std::min(row, rowCount_));
    Changed();
}

void UpdaterSession::OnInstalled(bool fromReply) {
    if (state_ != ReadingInstalled || !flash_) return;
    RowData& d = data_[static_cast<std::size_t>(Clamp(currentRow_))];
    if (fromReply) {
        d.installedId = Trim(flash_->InstalledName());
        d.installedVersion = flash_->InstalledVersion();
    } else {
        d.installedId.clear();
        d.installedVersion = "N/A";
    }
    ++currentRow_;
    ReadCurrentRow();
}

void UpdaterSession::ShowMessages() {
    if (s_.source != LocalDisk && msg_ < mdf_.MessageCount()) {
        if (StartDownload(RemoteAddress(SourceBase(s_), c_.model, MessageFileName(msg_ + 1)),
                          kMsgMessageFetched, FetchingMessage))
            return;
        ReEnableControls();
        return;
    }
    CompareRows();
}

void UpdaterSession::OnMessageFetched() {
    const std::string path = platform::JoinPath(programFolder_, MessageFileName(msg_ + 1));
    if (FinishDownload(path) != 0) {
        // A message that cannot be fetched counts as shown for this session only.
        ++msg_;
        ShowMessages();
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Error("Failed to read message file.  Check internet connection and/or try again later.");
        ReEnableControls();
        return;
    }
    // Message files are short notices; a runaway file is cut rather than held in full.
    constexpr std::size_t kMaxMessage = 16 * 1024;
    std::string text;
    char ch;
    while (text.size() < kMaxMessage && in.get(ch))
        if (ch != '\r') text += ch;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    prompter_.Show("Notice", text, Buttons::Ok, Icon::Information);
    if (hooks_.messageShown) hooks_.messageShown(text);
    ++msg_;
    settings_.WriteInt("Updates", "Msg", msg_);
    ShowMessages();
}

void UpdaterSession::CompareRows() {
    for (int i = 0; i < rowCount_; ++i) {
        optionOverride_ = false;
        RowData& d = data_[static_cast<std::size_t>(i)];
        RowControls& r = c_.rows[static_cast<std::size_t>(i)];
        d.notInstalled = false;
        MdfComponent comp = mdf_.Component(i);
        if (comp.versionCount == 1) {
            const std::string id = mdf_.VersionOf(i, 0).identifier;
            if (!id.empty() && id[0] == '*') r.option = d.installedId.empty() ? id.substr(1) : d.installedId;
        } else if (comp.versionCount > 1) {
            if (comp.name.compare(0, 5, "Tuner") == 0 && d.installedId == "Error") {
                if (i == rowCount_ - 1) {
                    DropRowsFrom(i);
                    break;
                }
                Warning("Tuner module not installed or not functioning.  Cannot update tuner.");
                r.available = "N/A";
                r.installed = "N/A";
                r.option = "Not installed";
                r.checked = false;
                r.optionListVisible = false;
                r.optionTextVisible = true;
                d.notInstalled = true;
                continue;
            }
            if (!d.installedId.empty()) {
                int found = -1;
                for (int k = 0; k < static_cast<int>(r.options.size()); ++k)
                    if (StartsWithNoCase(r.options[static_cast<std::size_t>(k)], d.installedId)) {
                        found = k;
                        break;
                    }
                if (found < 0) {
                    found = 0;
                    if (d.installedId == "Checksum" && (c_.model == "VM-9" || c_.model == "LNM-4QB")) {
                        Warning(
                            "Tuner program invalid, update needed.\rSelect the program corresponding to the "
                            "installed tuner module.\r\r    Air main = Zarav-Ira\r    S2 main = Kestrel-S2"
                            "\r    ACM Main = TSAT-ACM");
                        optionOverride_ = true;
                        r.optionListEnabled = true;
                        r.optionListVisible = true;
                        r.optionTextVisible = false;
                        mdf_.SetLength(i, mdf_.VersionOf(i, 0).length);
                    } else {
                        Warning("Previous selection no longer available. (" + comp.name + "=" +
                                d.installedId + ") You must select a new option.");
                    }
                }
                r.selected = found;
                r.available = mdf_.VersionOf(i, found).version;
            }
            if (!optionOverride_ && IsFollowingKind(comp.spec.memKind)) {
                r.optionListEnabled = false;
                r.optionListVisible = false;
                r.optionTextVisible = true;
                r.option = d.installedId;
                mdf_.SetLength(i, mdf_.VersionOf(i, std::max(0, r.selected)).length);
            }
        }
        r.installed = d.installedVersion;
        AutoTick(i);
    }
    ReEnableControls();
    compared_ = true;
    state_ = Idle;
    SetTimer(kKeepAliveMs);
}

std::string UpdaterSession::SelectedOption(int row) const {
    const RowControls& r = c_.rows[static_cast<std::size_t>(Clamp(row))];
    const MdfComponent& comp = mdf_.Component(row);
    if (comp.versionCount <= 1) return r.option;
    return mdf_.VersionOf(row, std::max(0, r.selected)).identifier;
}

void UpdaterSession::AutoTick(int row) {
    if (row < 0 || row >= rowCount_) return;
    RowControls& r = c_.rows[static_cast<std::size_t>(row)];
    const RowData& d = data_[static_cast<std::size_t>(row)];
    const float available = LeadingFloat(r.available);
    const float installed = LeadingFloat(r.installed);
    if (row == 0) {
        bootOverride_ =
            installed < available ? 1 : (settings_.GetInt("Updates", "BootOverride", 0) != 0 ? 1 : 0);
    }
    std::string a = d.installedId;
    std::string p = mdf_.VersionOf(row, std::max(0, r.selected)).identifier;
    if (a.find("Vireo") != std::string::npos) a = p;
    a = WithoutBlanks(a);
    p = WithoutBlanks(p);
    if (row == 0 && a.empty()) {
        r.checked = false;
    } else if (!(installed < available) && a == p) {
        r.checked = false;
    } else {
        r.checked = a != "Error" && Trim(r.installed) != "N/A";
    }
}

void UpdaterSession::ReEnableControls() {
    c_.connectEnabled = true;
    c_.exitEnabled = true;
    c_.portChooserEnabled = !usb_;
    int ticked = 0;
    for (int i = 0; i < rowCount_; ++i) {
        RowControls& r = c_.rows[static_cast<std::size_t>(i)];
        const RowData& d = data_[static_cast<std::size_t>(i)];
        const MdfComponent& comp = mdf_.Component(i);
        if (d.notInstalled) {
            r.checkEnabled = false;
            r.optionListEnabled = false;
        } else {
            r.checkEnabled = true;
            if (optionOverride_) {
                r.optionListEnabled = true;
            } else if (IsFollowingKind(comp.spec.memKind)) {
                r.optionListEnabled = false;
                r.optionListVisible = false;
                r.optionTextVisible = true;
            } else {
                r.optionListEnabled = true;
            }
        }
        if (r.checked) ++ticked;
    }
    if (rowCount_ > 0) {
        RowControls& boot = c_.rows[0];
        const SectorSpec& spec = mdf_.Component(0).spec;
        boot.checkEnabled = boot.checked || bootOverride_ == 1 || (spec.family == 0 && spec.memKind != 0);
        if (spec.family == 5)
            boot.checkEnabled = !(spec.memKind == 16 && !boot.checked && bootOverride_ != 1);
        if (data_[0].notInstalled) boot.checkEnabled = false;
    }
    if (ticked > 0 && ready_) {
        c_.updateEnabled = true;
        c_.status = "Click UPDATE to continue.";
    } else {
        c_.updateEnabled = false;
        if (rowCount_ == 0)
            c_.status = "Error obtaining update information.";
        else if (restartHint_)
            c_.status = "All components up to date, restart instrument before use.";
        else
            c_.status = "All components are up to date.";
    }
    Changed();
}

void UpdaterSession::DisableControls() {
    c_.connectEnabled = false;
    c_.updateEnabled = false;
    c_.portChooserEnabled = false;
    c_.exitEnabled = false;
    for (auto& r : c_.rows) {
        r.checkEnabled = false;
        r.optionListEnabled = false;
    }
    Changed();
}

void UpdaterSession::OptionChanged(int row, int selection) {
    if (row < 0 || row >= rowCount_) return;
    RowControls& r = c_.rows[static_cast<std::size_t>(row)];
    if (selection < 0 || selection >= static_cast<int>(r.options.size())) return;
    r.selected = selection;
    r.available = mdf_.VersionOf(row, selection).version;
    AutoTick(row);
    ReEnableControls();
}

void UpdaterSession::CheckClicked(int row, bool checked) {
    if (row < 0 || row >= rowCount_) return;
    c_.rows[static_cast<std::size_t>(row)].checked = checked;
    if (row == 1 && data_[1].installedId == "VM-9Main2" && rowCount_ > 2) c_.rows[2].checked = checked;
    if (row == 2 && data_[2].installedId == "VM-9Main") c_.rows[1].checked = checked;
    ReEnableControls();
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
    state_ = ManualSwitch;
    flash_->SwitchMode(1);
}

void UpdaterSession::SwitchToMain() {
    KillTimer();
    if (!PortOpen()) OpenPort();
    if (!flash_) return;
    platform::trace("SwitchToMain\n");
    state_ = ManualSwitch;
    flash_->SwitchMode(0);
}

void UpdaterSession::ResetUnit() {
    KillTimer();
    if (!PortOpen()) OpenPort();
    if (!flash_) return;
    platform::trace("Reset target\n");
    state_ = ResetSent;
    flash_->Reset(0);
}

void UpdaterSession::Exit() {
    KillTimer();
    download_.reset();
    flash_.reset();
    comm::CloseLink(link_);
}

// ---------------------------------------------------------------------------------------------
// Port scan

void UpdaterSession::StartScan() {
    if (s_.debug) Note("Auto reconnect");
    ClosePort();
    c_.portChoice = "Auto";
    link_.autoScan = true;
    link_.port = 0;
    OpenPort();
    const int port = link_.channel ? link_.channel->PortNumber() : link_.port;
    c_.portChoice = comm::PortChoiceText(port);
    if (s_.debug) Note(Fmt("Opened port COM%d.", port));
    if (flash_) flash_->RequestIdentity();
    state_ = Scanning;
    SetTimer(2 * s_.connectRetryTime);
    Changed();
}

void UpdaterSession::ScanNextPort() {
    if (s_.debug) Note("Reconnect next port");
    ClosePort();
    c_.portChoice = "Auto";
    link_.autoScan = true;
    OpenPort();
    const int port = link_.channel ? link_.channel->PortNumber() : link_.port;
    c_.portChoice = comm::PortChoiceText(port);
    if (s_.debug) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "Found %s on port COM %d.", run_ ? run_->ExpectedModel().c_str() : "",
                      port);
        Note(buf);
    }
    if (flash_) flash_->RequestIdentity();
    state_ = Scanning;
    SetTimer(s_.connectRetryTime);
    Changed();
}

void UpdaterSession::OnScanIdentity() {
    KillTimer();
    if (s_.debug) Note("Connected to " + flash_->Model() + " " + flash_->ModeText());
    if (run_ && TrimRight(flash_->Model()) == run_->ExpectedModel() &&
        flash_->InstrumentMode() == run_->ExpectedMode()) {
        state_ = Preparing;
        run_->OnScanFound();
        return;
    }
    ScanNextPort();
}

// ---------------------------------------------------------------------------------------------
// Messages

void UpdaterSession::OnMessage(const platform::LoopMessage& m) {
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
        case kMsgDownloadProgress:
            OnProgressMessage();
            break;
        case kMsgDescriptionFetched:
            OnDescriptionFetched();
            break;
        case kMsgPictureFetched:
            OnPictureFetched();
            break;
        case kMsgMessageFetched:
            OnMessageFetched();
            break;
        case kMsgComponentFetched:
            if (run_) run_->OnComponentFetched();
            break;
        case kCommandMessage:
            if (m.wParam == kConnectCommand) Connect();
            if (m.wParam == kUpdateCommand) Update();
            break;
        default:
            break;
    }
}

void UpdaterSession::OnTimer() {
    platform::trace("OnTimer %d\n", state_);
    switch (state_) {
        case Idle:
            KillTimer();
            if (PortOpen()) {
                state_ = KeepAliveOutstanding;
                flash_->KeepAlive();
            } else {
                OpenPort();
                SetTimer(kKeepAliveMs);
            }
            break;
        case Connecting:
            KillTimer();
            if (++reconnects_ > 3) {
                ShowCannotCommunicate();
                reconnects_ = 0;
                ReEnableControls();
            }
            Reconnect();
            break;
        case Preparing:
            KillTimer();
            if (!OpenPort()) {
                if (s_.debug && prompter_.Show("Note", "Com port no longer valid. Try other ports? ",
                                               Buttons::OkCancel, Icon::Question) == platform::Answer::Cancel)
                    break;
                state_ = ScanWaiting;
                SetTimer(2 * s_.connectRetryTime);
            } else {
                flash_->RequestIdentity();
            }
            break;
        case Finishing:
            KillTimer();
            if (run_) run_->OnTimer();
            break;
        case ManualSwitch:
            KillTimer();
            state_ = Idle;
            OpenPort();
            if (flash_) flash_->RequestIdentity();
            Note("Switch complete.");
            break;
        case PortResting:
            KillTimer();
            Connect();
            break;
        case ResetSent:
            ClosePort();
            ready_ = false;
            DisableControls();
            SetTimer(s_.portCloseTime);
            state_ = PortResting;
            break;
        case ReadingInstalled:
            KillTimer();
            ReadCurrentRow();
            break;
        case Scanning:
            if (link_.port > comm::kMaxPortNumber) {
                KillTimer();
                Error(kMsgCannotCommunicate);
                reconnects_ = 0;
                ReEnableControls();
                state_ = Idle;
            } else {
                ScanNextPort();
            }
            break;
        case ScanWaiting:
            StartScan();
            break;
        default:
            if (s_.debug) {
                Note(Fmt("Timeout from state %d", state_));
                state_ = Idle;
            }
            break;
    }
}

void UpdaterSession::Dispatch(int code) {
    switch (code) {
        case ResIdentity:
            if (state_ == UpdateNeedsIdentity) {
                loop_.Post(target_, kCommandMessage, kUpdateCommand);
            } else if (state_ == Preparing) {
                if (run_) run_->OnResult(code);
            } else if (state_ == Scanning) {
                OnScanIdentity();
            } else {
                ShowIdentity();
            }
            break;
        case ResModeSwitched:
            if (state_ == Preparing || state_ == Finishing) {
                if (run_) run_->OnResult(code);
            } else if (state_ == ManualSwitch && flash_) {
                const int f = flash_->Family();
                if (f == 1 || f == 2 || f == 5) {
                    ClosePort();
                    SetTimer(s_.portCloseTime);
                }
            }
            break;
        case ResRecordAck:
        case ResProgramEndAck:
        case ResEraseDone:
        case ResModuleFinished:
        case ResImageStoreErased:
        case ResFileCreated:
        case ResChunkWritten:
        case ResFileClosed:
        case ResModuleUpdateStarted:
        case ResModuleStatus:
            if (run_) run_->OnResult(code);
            break;
        case ResInstalled:
            OnInstalled(true);
            break;
        case ResModuleAckOnly:
            OnInstalled(false);
            break;
        case ResNak:
            if (state_ == ReadingInstalled && c_.module == "BOOT")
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
            break;
        case ResWait:
            break;
        case ResNoReply:
            if (s_.debug) Note(Fmt("Timeout response state %d", state_));
            if (state_ == Connecting || state_ == Scanning) break;
            if (state_ == Preparing || state_ == Finishing) {
                if (s_.debug &&
                    prompter_.Show("Note", "No response from device on present port. Try other ports? ",
                                   Buttons::OkCancel, Icon::Question) == platform::Answer::Cancel)
                    break;
                state_ = ScanWaiting;
                SetTimer(2 * s_.connectRetryTime);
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
            break;
        case ResResetAck:
            if (state_ == Finishing || state_ == Preparing || state_ == Programming ||
                state_ == UpdateStarted) {
                if (run_) run_->OnResult(code);
                break;
            }
            // A reset from the debug button: the meter restarts, so the port is closed and the
            // timer in state 14 reconnects, whatever the memory family.
            ClosePort();
            SetTimer(s_.portCloseTime);
            break;
        case ResKeepAliveAnswered:
            KillTimer();
            if (state_ == KeepAliveOutstanding) {
                state_ = Idle;
                SetTimer(kKeepAliveMs);
            }
            break;
        case ResKeepAliveLost:
            KillTimer();
            if (state_ == KeepAliveOutstanding) Reconnect();
            break;
        case ResDeviceError:
            linkFailed_ = true;
            Error("Error from device communication driver.");
            ReEnableControls();
            c_.status.clear();
            c_.progressPos = 0;
            Changed();
            break;
        default:
            ReEnableControls();
            linkFailed_ = true;
            Error("Unexpected response from device.");
            c_.status.clear();
            Changed();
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
