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

std::string Format(const char* fmt, const std::string& arg) {
    char buf[768];
    std::snprintf(buf, sizeof buf, fmt, arg.c_str());
    return buf;
}

std::string WithoutBlanks(const std::string& s) {
    std::string out;
    for (char ch : s)
        if (ch != ' ') out += ch;
    return out;
}

std::string CurrentDateText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%m/%d/%Y", &tm);
    return buf;
}

int CurrentYear() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

bool EndsWith(const std::string& s, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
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
    c_.pcFolder = platform::WithSlash(std::move(dataFolder));
    connectRetryTime_ = link_.settings.connectRetryTime;
    portCloseTime_ = link_.settings.portCloseTime;
    target_ = loop_.AddTarget([this](const platform::LoopMessage& m) { OnMessage(m); });
}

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

bool TransferSession::DriveWritable() const {
    return c_.drive >= 0 && c_.drive < static_cast<int>(drives_.size()) && drives_[c_.drive].writable;
}

bool TransferSession::Busy() const {
    return state_ >= Counting;
}

void TransferSession::LinkMessage(const char* text) {
    // A link failure ends whatever was under way: an unfinished upload leaves no file behind.
    upload_.Discard();
    doc_.reset();
    source_.reset();
    sourceLines_.clear();
    failure_ = Failure::Link;
    prompter_.Show("Error", text, platform::Buttons::Ok, platform::Icon::Error);
    SetStatus("Error.");
}

// ---------------------------------------------------------------------------------------------
// Messages

void TransferSession::OnMessage(const platform::LoopMessage& m) {
    if (m.id == comm::kPortMessage) {
        if (link_.channel) link_.channel->OnPortEvent(static_cast<int>(m.wParam));
    } else if (m.id == comm::kChannelMessage) {
        if (!Protocol()) return;
        Dispatch(Protocol()->Parse(static_cast<int>(m.wParam)));
    } else if (m.id == platform::kTimerMessage) {
        OnTimer(static_cast<unsigned>(m.wParam));
    } else if (m.id == kCommandMessage && m.wParam == kConnectCommand) {
        Connect();
    }
}

void TransferSession::Dispatch(int code) {
    switch (code) {
        case comm::RespIdentity: OnIdentity(); break;
        case comm::RespModule: OnModule(); break;
        case comm::RespModeAck:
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
                state_ = DownloadCreating;
                Protocol()->CreateFile(curSent_, dlDate_, dlTime_, dlRecordSize_);
            }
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
        case comm::RespNakLimit: LinkMessage(comm::kMsgNak); break;
        case comm::RespNoReply:
            if (!RestartFile()) LinkMessage(comm::kMsgNoResponse);
            break;
        case comm::RespChecksumLimit: LinkMessage(comm::kMsgDriverError); break;
        default: LinkMessage(comm::kMsgUnexpected); break;
    }
}

// ---------------------------------------------------------------------------------------------
// Connection cycle

void TransferSession::DetectUsb() {
    bool found = false;
    if (hooks_.detectUsb) {
        found = hooks_.detectUsb();
    } else if (link_.portOptions.usb) {
        found = comm::DetectUsbInstrument(*link_.portOptions.usb);
    } else if (link_.portOptions.searchUsb) {
        if (auto bus = comm::MakeSystemUsbBus()) found = comm::DetectUsbInstrument(*bus);
    }
    usb_ = found;
    c_.portChooserEnabled = !found;
    if (found) c_.status = "USBCommunication";
    Changed(kChangedPort | kChangedStatus);
}

void TransferSession::CloseConnection() {
    comm::CloseLink(link_);
    loop_.KillTimer(target_, kConnectTimerId);
    timerRunning_ = false;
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

    int port = comm::PortFromChoiceText(c_.portChoice);
    if (port == 0) {
        link_.autoScan = true;
    } else {
        link_.autoScan = false;
        link_.port = port;
    }
    platform::trace("OpenPort\n");
    if (comm::OpenLink(link_, loop_, target_, &prompter_) != 0) {
        state_ = Ready;
        loop_.KillTimer(target_, kConnectTimerId);
        timerRunning_ = false;
        failure_ = Failure::Link;
        SetStatus("Press CONNECT to try again.");
        return;
    }
    state_ = Connecting;
    Protocol()->RequestIdentity();
    loop_.SetTimer(target_, kConnectTimerId, connectRetryTime_);
    timerRunning_ = true;
}

void TransferSession::OnTimer(unsigned timerId) {
    if (timerId != kConnectTimerId) return;
    platform::trace("OnTimer %d\n", static_cast<int>(timerId));
    switch (state_) {
        case Connecting:
            loop_.KillTimer(target_, kConnectTimerId);
            timerRunning_ = false;
            if (++failCount_ > 3) {
                failure_ = Failure::Link;
                prompter_.Show("Error", comm::kMsgCannotCommunicate, platform::Buttons::Ok,
                               platform::Icon::Error);
                failCount_ = 0;
            }
            if (!link_.channel) {
                Connect();
            } else {
                CloseConnection();
                loop_.SetTimer(target_, kConnectTimerId, portCloseTime_);
                timerRunning_ = true;
                state_ = PortResting;
            }
            break;
        case PortResting:
            loop_.KillTimer(target_, kConnectTimerId);
            timerRunning_ = false;
            Connect();
            break;
        case Ready:
            loop_.KillTimer(target_, kConnectTimerId);
            timerRunning_ = false;
            break;
        default: break;
    }
}

void TransferSession::ChoosePort(const std::string& choiceText) {
    c_.portChoice = choiceText;
    int port = comm::PortFromChoiceText(choiceText);
    link_.port = port;
    link_.autoScan = port == 0;
    comm::WriteLinkPort(settings_, port);
    Changed(kChangedPort);
    loop_.Post(target_, kCommandMessage, kConnectCommand);
}

void TransferSession::OnIdentity() {
    loop_.KillTimer(target_, kConnectTimerId);
    timerRunning_ = false;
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
    int chosen = comm::FileSetForModel(static_cast<comm::InstrumentModel>(model_));
    if (chosen >= 0) c_.fileSet = chosen;
    if (c_.fileSet != before) Changed(kChangedFileSet);
    if (c_.model == "VM-9") {
        Protocol()->RequestModule();
        return;
    }
    if (firstConnection_ || c_.fileSet == before) {
        lastFileSet_ = c_.fileSet;
        firstConnection_ = false;
        RefreshDirectory();
    }
}

void TransferSession::OnModule() {
    if (firstConnection_) {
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
    FileType all = MakeFileType("None");
    const FileType* type = &all;
    if (c_.drive >= 0 && c_.drive < static_cast<int>(drives_.size()) && c_.type >= 0 &&
        c_.type < static_cast<int>(drives_[c_.drive].types.size()))
        type = &drives_[c_.drive].types[c_.type];
    c_.pc = ListPcFolder(c_.pcFolder, *type);
    Changed(kChangedPcList);
}

void TransferSession::RefreshDirectory() {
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
    if (Protocol()) {
        state_ = Counting;
        Protocol()->RequestFileCount(DriveLetter());
    }
}

void TransferSession::OnFileCount() {
    int count = Protocol()->FileCount();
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
    Protocol()->RequestFileEntry(DriveLetter(), 0);
}

void TransferSession::OnFileEntry() {
    const comm::FileEntry& e = Protocol()->Entry();
    FileType type = MakeFileType("None");
    if (c_.drive >= 0 && c_.drive < static_cast<int>(drives_.size()) && c_.type >= 0 &&
        c_.type < static_cast<int>(drives_[c_.drive].types.size()))
        type = drives_[c_.drive].types[c_.type];
    int kind = FileKindOf(e.name);
    if (type.Matches(e.name) || e.name.find('.') == std::string::npos || kind == kUnknownKind) {
        InstrumentRow row;
        row.name = e.name.substr(0, comm::kMaxEntryName);
        char buf[32];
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
    SetStatus(ConnectedText());
    SetButtons(true);
    state_ = Ready;
    if (c_.instrument.empty())
        prompter_.Show("Note", kMsgNoMatching, platform::Buttons::Ok, platform::Icon::Information);
}

void TransferSession::SelectDrive(int drive) {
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
    c_.portChoice = link_.autoScan || link_.port == 0 ? "Auto" : comm::PortChoiceText(link_.port);
    c_.transferSelected = c_.transferAll = c_.erase = true;
    Changed(kChangedButtons | kChangedPort);
    c_.fileSet = 0;
    lastFileSet_ = 0;
    Changed(kChangedFileSet);
    LoadDrives();
    lastModel_ = "VM-9";
    FillPcList();
    Connect();
}

void TransferSession::Done() {
    loop_.KillTimer(target_, kConnectTimerId);
    timerRunning_ = false;
}

// ---------------------------------------------------------------------------------------------
// Transfers

bool TransferSession::BeginTransfer(bool upload) {
    queue_.clear();
    queuePos_ = 0;
    if (upload) {
        for (int i = 0; i < static_cast<int>(c_.instrument.size()); ++i)
            if (c_.instrument[i].selected) queue_.push_back(i);
    } else {
        for (int i = 0; i < static_cast<int>(c_.pc.size()); ++i)
            if (c_.pc[i].selected && !c_.pc[i].folder) queue_.push_back(i);
    }
    if (queue_.empty()) {
        failure_ = Failure::Refused;
        prompter_.Show("Note", upload ? kMsgSelectUpload : kMsgSelectDownload, platform::Buttons::Ok,
                       platform::Icon::Information);
        return false;
    }
    c_.progressMax = static_cast<int>(queue_.size());
    c_.progressPos = 0;
    filesDone_ = 0;
    recordsShown_ = 0;
    totalRestarts_ = 0;
    c_.records = "0";
    if (upload) upload_.NewTransfer();
    c_.transferSelected = c_.transferAll = c_.download = c_.erase = false;
    SetStatus("Transferring...");
    Changed(kChangedProgress | kChangedButtons);
    return true;
}

void TransferSession::FinishTransfer(bool upload) {
    c_.progressPos = 0;
    c_.records = "Done";
    state_ = Ready;
    SetStatus("Transfer Complete.");
    c_.transferSelected = c_.transferAll = c_.erase = true;
    c_.download = DriveWritable();
    Changed(kChangedProgress | kChangedButtons);
    if (upload) FillPcList();
}

void TransferSession::TransferSelected() {
    if (!Protocol() || state_ != Ready) return;
    if (!BeginTransfer(true)) return;
    UploadNextFile();
}

void TransferSession::TransferAll() {
    for (auto& r : c_.instrument) r.selected = true;
    Changed(kChangedInstrumentList);
    TransferSelected();
}

void TransferSession::UploadNextFile() {
    if (queuePos_ >= queue_.size()) {
        FinishTransfer(true);
        return;
    }
    c_.progressPos = filesDone_++;
    Changed(kChangedProgress);
    const InstrumentRow& row = c_.instrument[queue_[queuePos_++]];
    curName_ = row.name.substr(0, 31);
    curDate_ = row.dateText;
    curTime_ = row.timeText;
    std::string sent = curName_;
    char letter = DriveLetter();
    if ((model_ == comm::Vm9 || model_ == comm::Lnm4qb || model_ == comm::Ln4qbPt) && letter != 0)
        sent = std::string(1, letter) + ":" + curName_;
    curSent_ = sent;
    restarts_ = 0;
    restarting_ = false;
    state_ = UploadOpening;
    Protocol()->OpenFile(sent);
}

void TransferSession::CloseOnInstrument() {
    state_ = UploadClosing;
    Protocol()->CloseFile();
}

int TransferSession::PrepareUploadTarget() {
    kind_ = FileKindOf(curName_);
    class_ = KindClass(kind_);
    doc_.reset();
    UploadTarget::Prepared p = upload_.Prepare(c_.pcFolder, curName_, curDate_, curTime_, class_);
    if (p == UploadTarget::Prepared::Failed) failure_ = Failure::Refused;
    if (p != UploadTarget::Prepared::Ready) return 1;
    if (class_ == kClassPlainText || class_ == kClassRemoteScan) return 0;
    doc_ = MakeUploadDocument(model_, kind_);
    tableRecords_ = table::TblRecordCounters();
    stream_ = satellite::RecordStream();
    stream_.timeText = curTime_;
    stream_.modelWord = comm::DataFileWord(static_cast<comm::InstrumentModel>(model_));
    return 0;
}

void TransferSession::OnRecord() {
    ++recordsShown_;
    c_.records = std::to_string(recordsShown_);
    Changed(kChangedProgress);
    std::span<const std::uint8_t> rec(Protocol()->Record(),
                                      static_cast<std::size_t>(Protocol()->RecordLength()));
    if (class_ == kClassPlainText || class_ == kClassRemoteScan) {
        upload_.WriteText(rec);
    } else if (class_ == kClassTypedTable) {
        int r = DecodeTableRecord(rec);
        if (r == -2) {
            class_ = kClassTextTable;
            doc_->UseTextTable();
            satellite::ConvertRecord(rec, stream_, *doc_);
        } else if (r == -1) {
            // A refused file saves nothing: keeping the part read so far would put a table the
            // user cannot tell from a whole one in place of (or beside) the user's own file.
            doc_.reset();
            upload_.Discard();
            CloseOnInstrument();
            return;
        }
    } else {
        satellite::ConvertRecord(rec, stream_, *doc_);
    }
    state_ = UploadReading;
    Protocol()->ReadRecord();
}

int TransferSession::DecodeTableRecord(std::span<const std::uint8_t> rec) {
    table::TblFile* t = doc_ ? doc_->Table() : nullptr;
    table::TableRecordResult r =
        t ? table::DecodeTableRecord(tableRecords_, *t, rec) : table::TableRecordResult::Unsupported;
    const char* message = nullptr;
    switch (r) {
        case table::TableRecordResult::Ok: return 0;
        case table::TableRecordResult::Unsupported:
            if (curName_.find(".SPC") != std::string::npos) return -2;
            message = "File %s corrupt or not supported by this version.";
            break;
        case table::TableRecordResult::BadColumn:
            message = "Too many columns or invalid descriptions in file %s.";
            break;
        case table::TableRecordResult::BadEnumeration:
            message = "Too many enumerated values or invalid descriptions in file %s.";
            break;
        case table::TableRecordResult::BadRow: message = "Error storing row data in file %s."; break;
    }
    failure_ = Failure::Refused;
    prompter_.Show("Error", Format(message, curName_), platform::Buttons::Ok, platform::Icon::Error);
    return -1;
}

void TransferSession::FinishUpload() {
    if (class_ == kClassPlainText || class_ == kClassRemoteScan) {
        if (upload_.FinishText() == UploadTarget::Finished::Failed) failure_ = Failure::Refused;
        CloseOnInstrument();
        return;
    }
    if (doc_) {
        std::string path;
        UploadTarget::Finished f =
            upload_.SaveDocument(*doc_, class_, stream_.limitFlag, stream_.passFlag, &path);
        if (f == UploadTarget::Finished::Failed) {
            failure_ = Failure::Refused;
        } else if (f == UploadTarget::Finished::Saved) {
            if (doc_->RecordCount() > 0) {
                if (c_.openAfterUpload) {
                    bool ok = hooks_.openInViewer && hooks_.openInViewer(path);
                    if (!ok)
                        prompter_.Show("Error", kMsgOpenFailedPc, platform::Buttons::Ok,
                                       platform::Icon::Error);
                }
            } else {
                prompter_.Show("Warning", Format("No data found in file %s.", path), platform::Buttons::Ok,
                               platform::Icon::Warning);
            }
        }
    }
    doc_.reset();
    CloseOnInstrument();
}

bool TransferSession::RestartFile() {
    if (state_ != UploadReading && state_ != DownloadWriting) return false;
    if (restarts_ >= link_.settings.retries) return false;
    ++restarts_;
    ++totalRestarts_;
    platform::trace("Restart %s (%d)\n", curName_.c_str(), restarts_);
    if (state_ == UploadReading) {
        doc_.reset();
        state_ = UploadRestarting;
    } else {
        state_ = DownloadRestarting;
    }
    // The channel lets the line fall quiet before this goes out, so a late answer to the
    // command that timed out is not taken for the answer to this one.
    Protocol()->CloseFile();
    return true;
}

void TransferSession::ReopenAfterRestart() {
    restarting_ = false;
    class_ = KindClass(kind_);
    if (class_ == kClassPlainText || class_ == kClassRemoteScan) {
        if (!upload_.RestartText()) {
            failure_ = Failure::Refused;
            CloseOnInstrument();
            return;
        }
    } else {
        doc_ = MakeUploadDocument(model_, kind_);
        tableRecords_ = table::TblRecordCounters();
        const std::string time = stream_.timeText, word = stream_.modelWord;
        stream_ = satellite::RecordStream();
        stream_.timeText = time;
        stream_.modelWord = word;
    }
    state_ = UploadReading;
    Protocol()->ReadRecord();
}

void TransferSession::Abandon() {
    upload_.Discard();
    doc_.reset();
    StopDownload();
    state_ = Ready;
    failure_ = Failure::Link;
    SetStatus("Error.");
}

// ---------------------------------------------------------------------------------------------
// Download

void TransferSession::DownloadSelected() {
    if (!Protocol() || state_ != Ready) return;
    if (!BeginTransfer(false)) return;
    DownloadNextFile();
}

void TransferSession::StopDownload() {
    source_.reset();
    sourceLines_.clear();
}

void TransferSession::DownloadNextFile() {
    StopDownload();
    if (queuePos_ >= queue_.size()) {
        FinishTransfer(false);
        Connect();
        return;
    }
    c_.progressPos = filesDone_++;
    Changed(kChangedProgress);
    const PcRow& row = c_.pc[queue_[queuePos_++]];
    curName_ = row.name;
    const std::string path = platform::JoinPath(c_.pcFolder, row.name);
    int recordSize = 0;
    dlIndex_ = 0;
    dlTotal_ = 0;
    const int kind = FileKindOf(row.name);
    if (EndsWith(row.name, ".BIN") || EndsWith(row.name, ".bin") || EndsWith(row.name, ".HEX") ||
        EndsWith(row.name, ".hex") || KindClass(kind) == kClassPlainText) {
        recordSize = EndsWith(row.name, ".BIN") || EndsWith(row.name, ".bin")   ? 144
                     : EndsWith(row.name, ".HEX") || EndsWith(row.name, ".hex") ? 48
                                                                                : 80;
        // Read whole and checked before anything is sent: the meter must never receive half a file.
        const bool binary = EndsWith(row.name, ".BIN") || EndsWith(row.name, ".bin");
        std::ifstream in(path, std::ios::binary);
        std::string content;
        if (in) content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            failure_ = Failure::Refused;
            prompter_.Show("Error", Format("Error opening %s or incorrect format for downloading.", row.name),
                           platform::Buttons::Ok, platform::Icon::Error);
            SetButtons(true);
            state_ = Ready;
            return;
        }
        DownloadLines lines = SplitDownloadLines(content, !binary);
        if (lines.problem != DownloadLines::None) {
            failure_ = Failure::Refused;
            prompter_.Show("Error", DownloadLinesMessage(lines, row.name), platform::Buttons::Ok,
                           platform::Icon::Error);
            SetButtons(true);
            state_ = Ready;
            return;
        }
        sourceLines_ = std::move(lines.lines);
        dlTotal_ = static_cast<int>(sourceLines_.size());
    } else {
        source_ = std::make_unique<table::TblFile>();
        source_->SetPrompter(&prompter_);
        if (source_->OpenTable(path) != 0) {
            source_.reset();
            failure_ = Failure::Refused;
            prompter_.Show("Error", Format("Error opening %s or incorrect format for downloading.", row.name),
                           platform::Buttons::Ok, platform::Icon::Error);
            SetButtons(true);
            state_ = Ready;
            return;
        }
        dlTotal_ = source_->TotalRecords();
        recordSize = source_->InstrumentRecordSize();
    }
    std::string dateText = table::FileDateText(path);
    std::string timeText = table::FileTimeText(path);
    curSent_ = std::string(1, DriveLetter()) + ":" + row.name.substr(0, 32);
    dlDate_ = dateText;
    dlTime_ = timeText;
    dlRecordSize_ = recordSize;
    restarts_ = 0;
    state_ = DownloadCreating;
    Protocol()->CreateFile(curSent_, dateText, timeText, recordSize);
}

bool TransferSession::SendNextRecord() {
    std::string text;
    if (source_) {
        if (dlIndex_ >= dlTotal_) return false;
        text = source_->RecordHex(dlIndex_);
    } else {
        if (dlIndex_ >= static_cast<int>(sourceLines_.size())) return false;
        text = sourceLines_[static_cast<std::size_t>(dlIndex_)];
    }
    Protocol()->WriteRecord(text);
    platform::trace("Rec: %s\n", text.c_str());
    ++dlIndex_;
    return true;
}

void TransferSession::OnCreateAnswer() {
    recordsShown_ = 0;
    c_.records = "0";
    Changed(kChangedProgress);
    int status = Protocol()->Status();
    if (status == 15) {
        failure_ = Failure::Refused;
        StopDownload();
        prompter_.Show("Error", kMsgFileExists, platform::Buttons::Ok, platform::Icon::Error);
        state_ = Ready;
        return;
    }
    if (status != 0) {
        failure_ = Failure::Refused;
        StopDownload();
        prompter_.Show("Error", kMsgCreateFailed, platform::Buttons::Ok, platform::Icon::Error);
        state_ = Ready;
        return;
    }
    state_ = DownloadWriting;
    dlIndex_ = 0;
    if (!SendNextRecord()) {
        state_ = DownloadClosing;
        Protocol()->CloseFile();
    }
}

void TransferSession::OnWriteAnswer() {
    ++recordsShown_;
    c_.records = std::to_string(recordsShown_);
    Changed(kChangedProgress);
    if (Protocol()->Status() != 0) {
        failure_ = Failure::Refused;
        prompter_.Show("Error", kMsgWriteFailed, platform::Buttons::Ok, platform::Icon::Error);
        StopDownload();
    } else if (SendNextRecord()) {
        return;
    }
    StopDownload();
    state_ = DownloadClosing;
    Protocol()->CloseFile();
}

// ---------------------------------------------------------------------------------------------
// Erase

void TransferSession::EraseAll() {
    if (!Protocol() || state_ != Ready) return;
    if (prompter_.Show("Warning", kMsgEraseQuestion, platform::Buttons::OkCancel, platform::Icon::Warning) !=
        platform::Answer::Ok)
        return;
    SetStatus("Erasing...");
    c_.erase = c_.transferSelected = c_.transferAll = c_.download = false;
    Changed(kChangedButtons);
    switch (model_) {
        case comm::Vireomatic:
            state_ = EraseEntering;
            Protocol()->SetMode(1);
            break;
        case comm::KestrelS2:
        case comm::Tsat3260:
            state_ = EraseRunning;
            Protocol()->EraseDrive("F");
            break;
        case comm::Vm9:
        case comm::Lnm4qb:
        case comm::Ln4qbPt:
            state_ = EraseRunning;
            Protocol()->EraseDrive(std::string(1, DriveLetter()));
            break;
        default:
            failure_ = Failure::Refused;
            prompter_.Show("Error", kMsgEraseUnsupported, platform::Buttons::Ok, platform::Icon::Error);
            break;
    }
}

}  // namespace transfer
