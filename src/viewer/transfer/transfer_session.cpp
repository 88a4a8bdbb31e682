/*
 * Runs the transfer dialog's logic as a state machine on an event loop. Port, channel and timer
 * messages reach OnMessage; channel responses are parsed by the link protocol, and Dispatch routes
 * each code to a handler that sets state_ and sends the next command. A connection goes Open,
 * Connect, identity (plus a module request for a VM-9), RefreshDirectory, file count, then one
 * entry request at a time until Ready. Everything the dialog shows lives in c_, and each change is
 * announced through Changed with flags naming what moved. Drives and types are read from the
 * settings file for the current file set.
 */
#include "viewer/transfer/transfer_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

#include "link/instrument_model.h"
#include "link/usb_bus.h"
#include "platform/app_folders.h"
#include "platform/profile.h"
#include "platform/trace.h"
#include "table/file_helpers.h"
#include "table/tbl_file.h"
#include "viewer/transfer/file_kind.h"
#include "viewer/transfer/safe_name.h"

namespace transfer {
namespace {

// Removes every space, e.g. "A B C" gives "ABC"; model names are compared in this form.
std::string WithoutBlanks(const std::string& s) {
    std::string out;
    for (char ch : s)
        if (ch != ' ') out += ch;
    return out;
}

// Today's date in the MM/DD/YYYY form that the listing rows use.
std::string CurrentDateText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%m/%d/%Y", &tm);
    return buf;
}

// localtime_r counts years from 1900.
int CurrentYear() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

}  // namespace

TransferSession::TransferSession(platform::EventLoop& loop, platform::Prompter& prompter,
                                 platform::Profile& settings, comm::LinkGlobals& link, std::string dataFolder,
                                 Hooks hooks)
    : loop_(loop),
      prompter_(prompter),
      settings_(settings),
      link_(link),
      hooks_(std::move(hooks)),
      upload_(prompter_, hooks_) {
    // The PC folder is kept with a trailing separator, the form ParentFolder works from.
    c_.pcFolder = platform::WithSlash(std::move(dataFolder));
    connectRetryTime_ = link_.settings.connectRetryTime;
    portCloseTime_ = link_.settings.portCloseTime;
    // Read once; MeterArrived connects on its own only when this is nonzero.
    autoConnect_ = settings_.GetIntInRange("Communication", "AutoConnect", 1, 0, 1) != 0;
    // Every loop message for this session arrives through this target; the destructor removes it.
    target_ = loop_.AddTarget([this](const platform::LoopMessage& m) { OnMessage(m); });
    // With a landed hook, saved is wrapped: the caller's saved runs first, then landed with the
    // meter identity read from c_ and model_ when the file is saved. A known model gives its data
    // file word; an unknown one gives the displayed model text.
    if (hooks_.landed) {
        hooks_.saved = [this, saved = hooks_.saved](const std::string& path) {
            if (saved) saved(path);
            const auto model = static_cast<comm::InstrumentModel>(model_);
            hooks_.landed(path, {model != comm::UnknownModel ? comm::DataFileWord(model) : c_.model,
                                 c_.serial, c_.version});
        };
    }
}

// The timer is killed and the target removed, so no later message reaches a destroyed session.
TransferSession::~TransferSession() {
    loop_.KillTimer(target_, kConnectTimerId);
    loop_.RemoveTarget(target_);
}

// ---------------------------------------------------------------------------------------------
// Small helpers

void TransferSession::Changed(unsigned what) {
    if (hooks_.changed) hooks_.changed(what);
}

void TransferSession::SetStatus(const std::string& text) {
    c_.status = text;
    Changed(kChangedStatus);
}

// Download also needs a writable drive and a live protocol; e.g. a read-only drive leaves it off
// while the other buttons turn on.
void TransferSession::SetButtons(bool on) {
    c_.transferSelected = c_.transferAll = c_.erase = on;
    c_.download = on && DriveWritable() && Protocol() != nullptr;
    Changed(kChangedButtons);
}

std::string TransferSession::ConnectedText() const {
    return usb_ ? "USB Communication" : "Connected";
}

char TransferSession::DriveLetter() const {
    if (c_.drive < 0 || c_.drive >= static_cast<int>(drives_.size())) return 0;
    return drives_[c_.drive].letter;
}

std::string TransferSession::DriveName() const {
    if (c_.drive < 0 || c_.drive >= static_cast<int>(drives_.size())) return {};
    return drives_[c_.drive].name;
}

bool TransferSession::DriveWritable() const {
    return c_.drive >= 0 && c_.drive < static_cast<int>(drives_.size()) && drives_[c_.drive].writable;
}

// Depends on the order of the state enum: every state from Counting on counts as busy.
bool TransferSession::Busy() const {
    return state_ >= Counting;
}

void TransferSession::LinkMessage(const char* text) {
    // A link failure ends whatever was under way: an unfinished upload leaves no file behind.
    upload_.Discard();
    doc_.reset();
    source_.reset();
    sourceLines_.clear();
    // Recorded for LastFailure, which ends a runner's wait.
    failure_ = Failure::Link;
    prompter_.Show("Error", text, platform::Buttons::Ok, platform::Icon::Error);
    WarnPartial();
    SetStatus("Error.");
}

// ---------------------------------------------------------------------------------------------
// Messages

void TransferSession::OnMessage(const platform::LoopMessage& m) {
    // Port events go to the channel only while one is open; channel messages are ignored without a
    // protocol.
    if (m.id == comm::kPortMessage) {
        if (link_.channel) link_.channel->OnPortEvent(static_cast<int>(m.wParam));
    } else if (m.id == comm::kChannelMessage) {
        if (!Protocol()) return;
        Dispatch(Protocol()->Parse(static_cast<int>(m.wParam)));
    } else if (m.id == platform::kTimerMessage) {
        OnTimer(static_cast<unsigned>(m.wParam));
    }
}

void TransferSession::Dispatch(int code) {
    switch (code) {
        case comm::RespIdentity: OnIdentity(); break;
        case comm::RespModule: OnModule(); break;
        case comm::RespModeAck:
            // Erasing runs as a chain. The mode acknowledgement in EraseEntering asks to erase
            // area 17, and that area's acknowledgement sets mode 0 in EraseLeaving. The next mode
            // acknowledgement then reconnects, which lists the drive again.
            if (state_ == EraseEntering) {
                state_ = EraseRunning;
                Protocol()->EraseArea(17);
            } else if (state_ == EraseLeaving) {
                Connect();
            }
            break;
        case comm::RespEraseAreaAck:
            state_ = EraseLeaving;
            Protocol()->SetMode(0);
            break;
        case comm::RespEraseAck: Connect(); break;
        case comm::RespFileCount: OnFileCount(); break;
        case comm::RespFileEntry: OnFileEntry(); break;
        case comm::RespOpenAck:
            // Open acknowledgements outside UploadOpening are dropped. A restarted file is
            // reopened; otherwise a nonzero result from PrepareUploadTarget closes the file on the
            // meter instead of reading it.
            if (state_ != UploadOpening) break;
            if (restarting_) {
                ReopenAfterRestart();
            } else if (PrepareUploadTarget() != 0) {
                CloseOnInstrument();
            } else {
                state_ = UploadReading;
                Protocol()->ReadRecord();
            }
            break;
        case comm::RespCloseAck:
            if (state_ == DownloadClosing) {
                DownloadNextFile();
            } else if (state_ == UploadClosing) {
                UploadNextFile();
            } else if (state_ == UploadRestarting) {
                restarting_ = true;
                state_ = UploadOpening;
                Protocol()->OpenFile(curSent_);
            } else if (state_ == DownloadRestarting) {
                SendCreate();
            }
            // After any close acknowledgement, the download button comes back on when the drive is
            // writable.
            if (DriveWritable() && Protocol()) {
                c_.download = true;
                Changed(kChangedButtons);
            }
            break;
        case comm::RespRecord:
            if (state_ == UploadReading) OnRecord();
            break;
        case comm::RespEndOfFile:
            if (state_ == UploadReading) FinishUpload();
            break;
        case comm::RespCreateStatus:
            if (state_ == DownloadCreating) OnCreateAnswer();
            break;
        case comm::RespWriteStatus:
            if (state_ == DownloadWriting) OnWriteAnswer();
            break;
        // Inside a file's record stream each of these starts the file again: a record command
        // is never sent twice, and a record that will not arrive whole may come whole next time.
        case comm::RespNakLimit:
            // When the file cannot be restarted, SkipUnopenedFile is tried before the error is
            // shown.
            if (!RestartFile() && !SkipUnopenedFile()) LinkMessage(comm::kMsgNak);
            break;
        case comm::RespNoReply:
            if (!RestartFile()) LinkMessage(comm::kMsgNoResponse);
            break;
        case comm::RespChecksumLimit:
            if (!RestartFile()) LinkMessage(comm::kMsgDriverError);
            break;
        case comm::RespAwaitingRepeat: break;
        // Any other code ends the step as a link failure.
        default: LinkMessage(comm::kMsgUnexpected); break;
    }
}

// ---------------------------------------------------------------------------------------------
// Connection cycle

void TransferSession::DetectUsb() {
    // The hook is asked first, then a configured bus, then the system bus when searching is on;
    // with none of them, USB counts as absent.
    bool found = false;
    if (hooks_.detectUsb) {
        found = hooks_.detectUsb();
    } else if (link_.portOptions.usb) {
        found = comm::DetectUsbInstrument(*link_.portOptions.usb);
    } else if (link_.portOptions.searchUsb) {
        if (auto bus = comm::MakeSystemUsbBus()) found = comm::DetectUsbInstrument(*bus);
    }
    usb_ = found;
    // The port chooser stays off while a USB meter is found.
    c_.portChooserEnabled = !found;
    if (found) c_.status = "USBCommunication";
    Changed(kChangedPort | kChangedStatus);
}

void TransferSession::CloseConnection() {
    comm::CloseLink(link_);
    loop_.KillTimer(target_, kConnectTimerId);
    // Detection runs again on every close, so the port chooser follows what is plugged in.
    DetectUsb();
}

void TransferSession::Connect() {
    CloseConnection();
    platform::trace("OnConnect\n");
    c_.model.clear();
    c_.serial.clear();
    c_.version.clear();
    SetStatus("Connecting...");
    c_.transferSelected = c_.transferAll = c_.erase = false;
    c_.instrument.clear();
    Changed(kChangedIdentity | kChangedButtons | kChangedInstrumentList);

    // Port 0 from the choice text turns on scanning; any other port is opened alone.
    int port = comm::PortFromChoiceText(c_.portChoice);
    if (port == 0) {
        link_.autoScan = true;
    } else {
        link_.autoScan = false;
        link_.port = port;
    }
    platform::trace("OpenPort\n");
    // On failure the session goes idle with a link failure and no retry timer, so nothing happens
    // until Connect is called again.
    if (comm::OpenLink(link_, loop_, target_, &prompter_) != 0) {
        state_ = Ready;
        loop_.KillTimer(target_, kConnectTimerId);
        failure_ = Failure::Link;
        SetStatus("Press CONNECT to try again.");
        return;
    }
    state_ = Connecting;
    Protocol()->RequestIdentity();
    // The retry timer runs while the identity is awaited; OnIdentity kills it.
    loop_.SetTimer(target_, kConnectTimerId, connectRetryTime_);
}

void TransferSession::OnTimer(unsigned timerId) {
    if (timerId != kConnectTimerId) return;
    platform::trace("OnTimer %d\n", static_cast<int>(timerId));
    switch (state_) {
        case Connecting:
            loop_.KillTimer(target_, kConnectTimerId);
            // Every fourth timeout in a row shows the message and resets the count; the retry
            // cycle continues either way.
            if (++failCount_ > 3) {
                failure_ = Failure::Link;
                prompter_.Show("Error", comm::kMsgCannotCommunicate, platform::Buttons::Ok,
                               platform::Icon::Error);
                failCount_ = 0;
            }
            // Without a channel the port is opened again at once; with one, the port is closed and
            // rests for portCloseTime_ in PortResting before the next Connect.
            if (!link_.channel) {
                Connect();
            } else {
                CloseConnection();
                loop_.SetTimer(target_, kConnectTimerId, portCloseTime_);
                state_ = PortResting;
            }
            break;
        case PortResting:
            loop_.KillTimer(target_, kConnectTimerId);
            Connect();
            break;
        // In Ready the timer only stops itself.
        case Ready: loop_.KillTimer(target_, kConnectTimerId); break;
        default: break;
    }
}

void TransferSession::ChoosePort(const std::string& choiceText) {
    c_.portChoice = choiceText;
    int port = comm::PortFromChoiceText(choiceText);
    link_.port = port;
    link_.autoScan = port == 0;
    // The choice is saved at once, before any connection proves it.
    comm::WriteLinkPort(settings_, port);
    Changed(kChangedPort);
    // Deferred so that the reconnect runs after the current handler has returned.
    loop_.Defer(target_, [this] { Connect(); });
}

void TransferSession::OnIdentity() {
    loop_.KillTimer(target_, kConnectTimerId);
    platform::trace("Connect done\n");
    failCount_ = 0;
    const comm::Identity& id = Protocol()->Id();
    c_.model = WithoutBlanks(id.modelName);
    c_.serial = id.serialNumber;
    c_.version = id.version;
    c_.portChoice = comm::PortChoiceText(link_.port);
    c_.status = ConnectedText();
    if (hooks_.writePortSetting) comm::WriteLinkPort(settings_, link_.port);
    Changed(kChangedIdentity | kChangedPort | kChangedStatus);

    model_ = id.model;
    int before = c_.fileSet;
    // A negative result leaves the file set as it was.
    int chosen = comm::FileSetForModel(static_cast<comm::InstrumentModel>(model_));
    if (chosen >= 0) c_.fileSet = chosen;
    if (c_.fileSet != before) Changed(kChangedFileSet);
    // A VM-9 is asked for its module first; OnModule then picks the file set and lists.
    if (c_.model == "VM-9") {
        Protocol()->RequestModule();
        return;
    }
    // Otherwise the drive is listed on the first connection, or when the identity kept the file
    // set; lastFileSet_ remembers the set that was listed.
    if (firstConnection_ || c_.fileSet == before) {
        lastFileSet_ = c_.fileSet;
        firstConnection_ = false;
        RefreshDirectory();
    }
}

void TransferSession::OnModule() {
    if (firstConnection_) {
        // The module name is compared exactly, leading spaces included: that module selects set 1,
        // any other selects set 0, and only on the first connection.
        c_.fileSet = Protocol()->Module().name == "  Air Main" ? 1 : 0;
        lastFileSet_ = c_.fileSet;
        firstConnection_ = false;
        Changed(kChangedFileSet);
    }
    RefreshDirectory();
}

// ---------------------------------------------------------------------------------------------
// Directory

void TransferSession::ChooseFileSet(int fileSet) {
    // Out-of-range sets and the set already listed are ignored; clearing lastModel_ makes
    // RefreshDirectory reload the drives.
    if (fileSet < 0 || fileSet >= kFileSetCount || fileSet == lastFileSet_) return;
    lastFileSet_ = fileSet;
    c_.fileSet = fileSet;
    lastModel_.clear();
    Changed(kChangedFileSet);
    RefreshDirectory();
}

void TransferSession::LoadDrives() {
    drives_ = transfer::LoadDrives(settings_, c_.fileSet);
    loadedFileSet_ = c_.fileSet;
    c_.drives.clear();
    for (const auto& d : drives_) c_.drives.push_back(d.name);
    // The first drive, and through LoadTypes its first type, are selected; the index is -1 when
    // the set has no drives.
    c_.drive = drives_.empty() ? -1 : 0;
    Changed(kChangedDrives);
    LoadTypes(c_.drive);
}

void TransferSession::LoadTypes(int drive) {
    c_.types.clear();
    if (drive >= 0 && drive < static_cast<int>(drives_.size()))
        for (const auto& t : drives_[drive].types) c_.types.push_back(t.description);
    c_.type = c_.types.empty() ? -1 : 0;
    Changed(kChangedTypes);
}

void TransferSession::FillPcList() {
    // MakeFileType("None") has no "*.", so its pattern is empty and every file shows when no valid
    // type is chosen.
    FileType all = MakeFileType("None");
    const FileType* type = &all;
    if (c_.drive >= 0 && c_.drive < static_cast<int>(drives_.size()) && c_.type >= 0 &&
        c_.type < static_cast<int>(drives_[c_.drive].types.size()))
        type = &drives_[c_.drive].types[c_.type];
    c_.pc = ListPcFolder(c_.pcFolder, *type);
    Changed(kChangedPcList);
}

void TransferSession::RefreshDirectory() {
    // Without an identity the model counts as "VM-9", matching what Open stores in lastModel_.
    std::string modelText = c_.model.empty() ? "VM-9" : c_.model;
    // The lists follow the file set as well as the model: the module answer of a VM-9 changes the
    // set without changing the model text.
    if (modelText != lastModel_ || c_.fileSet != loadedFileSet_) {
        LoadDrives();
        lastModel_ = modelText;
    }
    if (modelText == "Vireomatic") {
        c_.type = c_.types.empty() ? -1 : 0;
        c_.note = kMsgVireomaticNote;
        Changed(kChangedTypes);
    } else {
        c_.note.clear();
    }
    Changed(kChangedNote);
    FillPcList();
    // Without a protocol, only the local lists are refreshed.
    if (Protocol()) {
        state_ = Counting;
        Protocol()->RequestFileCount(DriveLetter());
    }
}

void TransferSession::OnFileCount() {
    int count = Protocol()->FileCount();
    // Negative counts are stored as 0.
    driveFiles_ = std::max(count, 0);
    if (count <= 0) {
        platform::trace("No files (%s)\n", c_.serial.c_str());
        prompter_.Show("Note", kMsgNoFiles, platform::Buttons::Ok, platform::Icon::Information);
        state_ = Ready;
        fileCount_ = 0;
        if (DriveWritable()) {
            c_.download = true;
            Changed(kChangedButtons);
        }
        return;
    }
    // Larger counts are cut to kMaxListedFiles after a warning, so later entries are never
    // requested.
    if (count >= kMaxListedFiles) {
        prompter_.Show("WARNING", kMsgTooManyFiles, platform::Buttons::Ok, platform::Icon::Warning);
        count = kMaxListedFiles;
    }
    fileCount_ = count;
    StartListing();
}

void TransferSession::StartListing() {
    SetStatus("Collecting files...");
    c_.instrument.clear();
    Changed(kChangedInstrumentList);
    nextEntry_ = 0;
    state_ = Listing;
    // Entries are requested one at a time from index 0; OnFileEntry asks for the next until
    // fileCount_ is reached.
    Protocol()->RequestFileEntry(DriveLetter(), 0);
}

void TransferSession::OnFileEntry() {
    const comm::FileEntry& e = Protocol()->Entry();
    FileType type = MakeFileType("None");
    if (c_.drive >= 0 && c_.drive < static_cast<int>(drives_.size()) && c_.type >= 0 &&
        c_.type < static_cast<int>(drives_[c_.drive].types.size()))
        type = drives_[c_.drive].types[c_.type];
    int kind = FileKindOf(e.name);
    // An entry is listed when it matches the chosen type, has no dot, or has no known extension,
    // so older record streams show under every type.
    if (type.Matches(e.name) || e.name.find('.') == std::string::npos || kind == kUnknownKind) {
        InstrumentRow row;
        row.name = e.name.substr(0, comm::kMaxEntryName);
        char buf[32];
        // An entry dated in a year later than the clock's shows today's date instead.
        if (CurrentYear() < e.year) {
            row.dateText = CurrentDateText();
        } else {
            std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", e.month, e.day, e.year);
            row.dateText = buf;
        }
        row.shownDate = table::LocaleDate(row.dateText);
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", e.hour, e.minute, e.second);
        row.timeText = buf;
        row.kind = kind;
        c_.instrument.push_back(row);
        Changed(kChangedInstrumentList);
    }
    if (++nextEntry_ < fileCount_) {
        state_ = Listing;
        Protocol()->RequestFileEntry(DriveLetter(), nextEntry_);
        return;
    }
    // After the last entry the session goes idle and the buttons turn on; an empty list only adds
    // a note.
    SetStatus(ConnectedText());
    SetButtons(true);
    state_ = Ready;
    if (c_.instrument.empty())
        prompter_.Show("Note", kMsgNoMatching, platform::Buttons::Ok, platform::Icon::Information);
}

void TransferSession::SelectDrive(int drive) {
    // An out-of-range drive is ignored. Otherwise the drive's first type is selected, the PC list
    // is refilled and the files are counted again.
    if (drive < 0 || drive >= static_cast<int>(drives_.size())) return;
    c_.drive = drive;
    c_.download = DriveWritable() && Protocol() != nullptr;
    c_.instrument.clear();
    Changed(kChangedDrives | kChangedButtons | kChangedInstrumentList);
    LoadTypes(drive);
    FillPcList();
    if (Protocol()) {
        state_ = Counting;
        Protocol()->RequestFileCount(DriveLetter());
    }
}

void TransferSession::SelectType(int type) {
    if (type < 0 || type >= static_cast<int>(c_.types.size())) return;
    c_.type = type;
    c_.download = DriveWritable() && Protocol() != nullptr;
    Changed(kChangedTypes | kChangedButtons);
    FillPcList();
    // A type change does not count again; it relists only when the drive has files.
    if (Protocol() && fileCount_ > 0) StartListing();
}

void TransferSession::HeaderClick() {
    c_.download = DriveWritable() && Protocol() != nullptr;
    Changed(kChangedButtons);
}

void TransferSession::SetInstrumentSelected(int row, bool selected) {
    if (row >= 0 && row < static_cast<int>(c_.instrument.size())) c_.instrument[row].selected = selected;
}

void TransferSession::SetPcSelected(int row, bool selected) {
    if (row >= 0 && row < static_cast<int>(c_.pc.size())) c_.pc[row].selected = selected;
}

void TransferSession::SetOpenAfterUpload(bool on) {
    c_.openAfterUpload = on;
}

void TransferSession::PcDoubleClick(int row) {
    if (row < 0 || row >= static_cast<int>(c_.pc.size())) return;
    const std::string name = c_.pc[row].name;
    // The parent row moves up one folder, and a file name with a dot opens in the viewer, with an
    // error when there is no hook or the hook fails. Any other row is entered as a folder.
    if (name == kParentRow) {
        c_.pcFolder = ParentFolder(c_.pcFolder);
        FillPcList();
        return;
    }
    if (!c_.pc[row].folder && name.find('.') != std::string::npos) {
        bool ok = hooks_.openInViewer && hooks_.openInViewer(platform::JoinPath(c_.pcFolder, name));
        if (!ok) prompter_.Show("Error", kMsgOpenFailedPcList, platform::Buttons::Ok, platform::Icon::Error);
        return;
    }
    c_.pcFolder = platform::WithSlash(platform::JoinPath(c_.pcFolder, name));
    FillPcList();
}

void TransferSession::Open() {
    c_.download = false;
    // "Auto" is shown while scanning or when no port is set.
    c_.portChoice = link_.autoScan || link_.port == 0 ? "Auto" : comm::PortChoiceText(link_.port);
    c_.transferSelected = c_.transferAll = c_.erase = true;
    Changed(kChangedButtons | kChangedPort);
    c_.fileSet = 0;
    lastFileSet_ = 0;
    Changed(kChangedFileSet);
    LoadDrives();
    // Matches RefreshDirectory's default, so a refresh before any identity does not reload the
    // drives again.
    lastModel_ = "VM-9";
    FillPcList();
    Connect();
}

void TransferSession::Done() {
    // Only the retry timer is stopped; the link is left as it is.
    loop_.KillTimer(target_, kConnectTimerId);
}

}  // namespace transfer
