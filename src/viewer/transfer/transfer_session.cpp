#include "viewer/transfer/transfer_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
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

// Little-endian fields of an instrument record; bytes beyond the record read as 0.
struct RecordReader {
    const std::uint8_t* p;
    int n;
    unsigned Byte(int i) const { return i >= 0 && i < n ? p[i] : 0u; }
    int S8(int i) const { return static_cast<std::int8_t>(Byte(i)); }
    unsigned U16(int i) const { return Byte(i) | (Byte(i + 1) << 8); }
    int S16(int i) const { return static_cast<std::int16_t>(U16(i)); }
    std::uint32_t U32(int i) const {
        return Byte(i) | (Byte(i + 1) << 8) | (Byte(i + 2) << 16) | (static_cast<std::uint32_t>(Byte(i + 3)) << 24);
    }
    std::int32_t S32(int i) const { return static_cast<std::int32_t>(U32(i)); }
    // NUL-terminated text from `from`, never past `limit` (exclusive) or the record's end.
    std::string Text(int from, int limit = 1 << 30) const {
        std::string s;
        for (int i = from; i < n && i < limit && p[i] != 0; ++i) s += static_cast<char>(p[i]);
        return s;
    }
};

// The first decimal number in a text (0 when there is none).
double FirstNumber(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(s[i]))) return std::atof(s.c_str() + i);
    return 0;
}

std::string CurrentDateText() {
    std::time_t t = std::time(nullptr);
    std::tm tm {};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%m/%d/%Y", &tm);
    return buf;
}

int CurrentYear() {
    std::time_t t = std::time(nullptr);
    std::tm tm {};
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
    : loop_(loop), prompter_(prompter), settings_(settings), link_(link), hooks_(std::move(hooks)) {
    c_.pcFolder = platform::WithSlash(std::move(dataFolder));
    connectRetryTime_ = link_.settings.connectRetryTime;
    portCloseTime_ = link_.settings.portCloseTime;
    target_ = loop_.AddTarget([this](const platform::LoopMessage& m) { OnMessage(m); });
}

TransferSession::~TransferSession() {
    loop_.KillTimer(target_, kConnectTimerId);
    loop_.RemoveTarget(target_);
    DiscardUploadTemp();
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

std::string TransferSession::ConnectedText() const { return usb_ ? "USB Communication" : "Connected"; }

char TransferSession::DriveLetter() const {
    if (c_.drive < 0 || c_.drive >= static_cast<int>(drives_.size())) return 0;
    return drives_[c_.drive].letter;
}

bool TransferSession::DriveWritable() const {
    return c_.drive >= 0 && c_.drive < static_cast<int>(drives_.size()) && drives_[c_.drive].writable;
}

bool TransferSession::Busy() const { return state_ >= Counting; }

void TransferSession::LinkMessage(const char* text) {
    // A link failure ends whatever was under way: an unfinished upload leaves no file behind.
    DiscardUploadTemp();
    doc_.reset();
    source_.reset();
    if (sourceFile_.is_open()) sourceFile_.close();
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
    case comm::RespIdentity:
        OnIdentity();
        break;
    case comm::RespModule:
        OnModule();
        break;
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
    case comm::RespEraseAck:
        Connect();
        break;
    case comm::RespFileCount:
        OnFileCount();
        break;
    case comm::RespFileEntry:
        OnFileEntry();
        break;
    case comm::RespOpenAck:
        if (state_ != UploadOpening) break;
        if (PrepareUploadTarget() != 0) {
            CloseOnInstrument();
        } else {
            state_ = UploadReading;
            Protocol()->ReadRecord();
        }
        break;
    case comm::RespCloseAck:
        if (state_ == DownloadClosing)
            DownloadNextFile();
        else if (state_ == UploadClosing)
            UploadNextFile();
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
    case comm::RespNakLimit:
        LinkMessage(comm::kMsgNak);
        break;
    case comm::RespNoReply:
        LinkMessage(comm::kMsgNoResponse);
        break;
    case comm::RespChecksumLimit:
        LinkMessage(comm::kMsgDriverError);
        break;
    default:
        LinkMessage(comm::kMsgUnexpected);
        break;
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
            prompter_.Show("Error", comm::kMsgCannotCommunicate, platform::Buttons::Ok, platform::Icon::Error);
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
    default:
        break;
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
    if (modelText != lastModel_) {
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

void TransferSession::SetOpenAfterUpload(bool on) { c_.openAfterUpload = on; }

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
    c_.records = "0";
    if (upload) overwriteAll_ = false;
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
    state_ = UploadOpening;
    Protocol()->OpenFile(sent);
}

void TransferSession::CloseOnInstrument() {
    state_ = UploadClosing;
    Protocol()->CloseFile();
}

OverwriteChoice TransferSession::AskOverwrite(const std::string& name) {
    if (hooks_.askOverwrite) return hooks_.askOverwrite(name);
    auto a = prompter_.Show("Note", "File already exists in destination folder.\n" + name + "\nOverwrite this file?",
                            platform::Buttons::OkCancel, platform::Icon::Question);
    return a == platform::Answer::Ok ? OverwriteChoice::Ok : OverwriteChoice::Cancel;
}

void TransferSession::DiscardUploadTemp() {
    if (textOut_.is_open()) textOut_.close();
    if (!tempPath_.empty()) {
        std::error_code ec;
        std::filesystem::remove(tempPath_, ec);
        tempPath_.clear();
    }
}

int TransferSession::PrepareUploadTarget() {
    std::string why = RefuseReason(curName_);
    if (!why.empty()) {
        failure_ = Failure::Refused;
        prompter_.Show("Error",
                       "The instrument file name \"" + curName_ + "\" cannot be used on this computer (" + why +
                           "). The file is skipped.",
                       platform::Buttons::Ok, platform::Icon::Error);
        return 1;
    }
    kind_ = FileKindOf(curName_);
    class_ = KindClass(kind_);
    targetPath_ = platform::JoinPath(c_.pcFolder, curName_);
    platform::MakeFolders(c_.pcFolder);
    DiscardUploadTemp();
    doc_.reset();
    // Remote limit scans are text on the instrument as on the PC: they are copied as they are,
    // and the satellite document converts them when they are opened.
    if (class_ == kClassPlainText || class_ == kClassRemoteScan) {
        if (table::FileExists(targetPath_) && !overwriteAll_) {
            OverwriteChoice a = AskOverwrite(curName_);
            if (a == OverwriteChoice::OverwriteAll) overwriteAll_ = true;
            if (a == OverwriteChoice::Cancel) {
                if (hooks_.kept) hooks_.kept(targetPath_);
                return 1;
            }
        }
        tempPath_ = platform::JoinPath(c_.pcFolder, ".luma-part-" + curName_);
        textOut_.open(tempPath_, std::ios::binary | std::ios::trunc);
        if (!textOut_) {
            tempPath_.clear();
            failure_ = Failure::Refused;
            prompter_.Show("Error", Format("Cannot create file %s.", targetPath_), platform::Buttons::Ok,
                           platform::Icon::Error);
            return 1;
        }
        return 0;
    }
    doc_ = MakeUploadDocument(model_, kind_);
    recIndex_ = 0;
    orbit_ = 0;
    satCounter_ = 0;
    pendingPair_.clear();
    limitFlag_ = false;
    passFlag_ = true;
    return 0;
}

void TransferSession::OnRecord() {
    ++recordsShown_;
    c_.records = std::to_string(recordsShown_);
    Changed(kChangedProgress);
    const std::uint8_t* rec = Protocol()->Record();
    int len = Protocol()->RecordLength();
    if (class_ == kClassPlainText || class_ == kClassRemoteScan) {
        int n = 0;
        while (n < len && rec[n] != 0) ++n;
        textOut_.write(reinterpret_cast<const char*>(rec), n);
    } else if (class_ == kClassTypedTable) {
        int r = DecodeTableRecord(rec, len);
        if (r == -2) {
            class_ = kClassTextTable;
            doc_->UseTextTable();
            ConvertRecord(rec, len);
        } else if (r == -1) {
            FinishUpload();
            return;
        }
    } else {
        ConvertRecord(rec, len);
    }
    state_ = UploadReading;
    Protocol()->ReadRecord();
}

int TransferSession::DecodeTableRecord(const std::uint8_t* rec, int len) {
    table::TblFile* t = doc_ ? doc_->Table() : nullptr;
    std::span<const std::uint8_t> bytes(rec, static_cast<std::size_t>(len));
    if (recIndex_ == 0) {
        table::TblInfoRecord info = table::ParseInfoRecord(bytes);
        if (!info.Supported() || !t) {
            if (curName_.find(".SPC") != std::string::npos) return -2;
            failure_ = Failure::Refused;
            prompter_.Show("Error", Format("File %s corrupt or not supported by this version.", curName_),
                           platform::Buttons::Ok, platform::Icon::Error);
            return -1;
        }
        tableNumber_ = info.tableNumber;
        headersLeft_ = info.headerCount;
        columnsLeft_ = info.columnCount;
        enumsLeft_ = info.enumCount;
        ++recIndex_;
        return 0;
    }
    if (headersLeft_ > 0) {
        t->AddHeaderRecord(bytes);  // a full header list drops the header
        --headersLeft_;
    } else if (columnsLeft_ > 0) {
        int r = t->AddColumnRecord(bytes, tableNumber_);
        if (r == table::kRecordSkipped) return 0;
        if (r < 0) {
            failure_ = Failure::Refused;
            prompter_.Show("Error", Format("Too many columns or invalid descriptions in file %s.", curName_),
                           platform::Buttons::Ok, platform::Icon::Error);
            return -1;
        }
        --columnsLeft_;
    } else if (enumsLeft_ > 0) {
        int r = t->AddEnumRecord(bytes);
        if (r == table::kRecordSkipped) return 0;
        if (r != 0) {
            failure_ = Failure::Refused;
            prompter_.Show("Error", Format("Too many enumerated values or invalid descriptions in file %s.", curName_),
                           platform::Buttons::Ok, platform::Icon::Error);
            return -1;
        }
        --enumsLeft_;
    } else {
        if (t->AddRowRecord(bytes) < 0) {
            failure_ = Failure::Refused;
            prompter_.Show("Error", Format("Error storing row data in file %s.", curName_), platform::Buttons::Ok,
                           platform::Icon::Error);
            return -1;
        }
    }
    ++recIndex_;
    return 0;
}

void TransferSession::ConvertRecord(const std::uint8_t* rec, int len) {
    RecordReader r{rec, len};
    if (len <= 0) return;
    char buf[64];
    switch (r.Byte(0)) {
    case 0: {
        int version = static_cast<int>(r.Byte(2));
        std::snprintf(buf, sizeof buf, "%d", version);
        doc_->AddInfoPair("Version", buf);
        std::snprintf(buf, sizeof buf, "%02u/%02u/%04u", r.Byte(6), r.Byte(7), r.U16(4));
        doc_->AddInfoPair("Date", buf);
        // The record has no time of day; the file's own listed time is the closest there is.
        doc_->AddInfoPair("Time", curTime_);
        // The model's data-file word, which the document reads back; the identity's own field
        // ("KESTREL S") matches none of them.
        doc_->AddInfoPair("Model", comm::DataFileWord(static_cast<comm::InstrumentModel>(model_)));
        if (version > 8) {
            passFlag_ = true;
            for (int i = 0; i < doc_->TransponderCount(); ++i) {
                double g = doc_->TransponderValue(i, 19);
                if (g < 0.9 || g > 2.1) passFlag_ = false;
            }
        }
        break;
    }
    case 1:
    case 22: {
        const bool isShort = len < 52;
        double v[kTransponderValues] = {};
        std::string name = r.Text(2, 10);
        orbit_ = r.S16(24) / 10.0;
        v[0] = orbit_;
        v[1] = FirstNumber(name);
        v[2] = isShort ? r.U16(10) : r.U32(44) / 1000.0;
        v[3] = r.S16(12) / 10.0;
        v[4] = r.S16(14) / 10.0;
        v[5] = r.S16(16);
        v[6] = r.S16(18) / 10.0;
        v[7] = r.S16(20) / 10.0;
        v[8] = r.Byte(22);
        v[9] = r.Byte(23);
        v[10] = r.Byte(1);
        v[11] = isShort ? r.U16(26) : r.U32(48) / 1000.0;
        v[12] = r.S16(28) / 1000.0;
        v[13] = r.Byte(30);
        v[14] = r.Byte(31);
        v[15] = r.U16(32);
        v[16] = r.S16(34) / 10.0;
        v[17] = r.S16(36);
        v[18] = r.S16(38);
        v[19] = r.S8(40);
        v[22] = r.S16(42);
        if (v[19] < 0) passFlag_ = false;
        doc_->AddTransponder(name, v);
        break;
    }
    case 2: doc_->AddInfoPair("Technician", r.Text(2)); break;
    case 3: doc_->AddInfoPair("Location", r.Text(2)); break;
    case 4: doc_->AddInfoPair("Notes", r.Text(2)); break;
    case 6: doc_->AddInfoPair("System", r.Text(2)); break;
    case 7: doc_->AddInfoPair("LNB Model", r.Text(2)); break;
    case 8: doc_->AddInfoPair("FieldGuide", r.Text(2)); break;
    case 9: doc_->AddInfoPair("Software", r.Text(2)); break;
    case 10: doc_->AddInfoPair("Serial", r.Text(2)); break;
    case 11: {
        std::string t = r.Text(2);
        if (!t.empty()) t.insert(t.size() - 1, ".");
        doc_->AddInfoPair("LevelLimit", t);
        limitFlag_ = true;
        break;
    }
    case 12: doc_->AddInfoPair("Result", r.Text(2)); break;
    case 13: doc_->AddInfoPair("Level", r.Text(2)); break;
    case 14: doc_->AddInfoPair("Region", r.Text(2)); break;
    case 15: doc_->AddInfoPair("Switch", r.Text(2)); break;
    case 16: {
        ++satCounter_;
        std::snprintf(buf, sizeof buf, "Satellite%d", satCounter_);
        char value[96];
        std::snprintf(value, sizeof value, "%.1f,%s", orbit_, r.Text(2, 23).c_str());
        doc_->AddInfoPair(buf, value);
        break;
    }
    case 17: pendingPair_ = r.Text(1); break;
    case 18: doc_->AddInfoPair(pendingPair_, r.Text(1)); break;
    case 19:
        std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(r.S32(12)));
        doc_->AddInfoPair(r.Text(2, 12), buf);
        break;
    case 20:
        doc_->AddTableColumn(r.Text(4), static_cast<int>(r.Byte(1)), static_cast<int>(r.Byte(2)),
                             static_cast<int>(r.Byte(3)));
        break;
    case 21:
        if (len > 2) doc_->AddTableRow(std::span<const std::uint8_t>(rec + 2, static_cast<std::size_t>(len - 2)));
        break;
    default:
        break;
    }
}

void TransferSession::FinishUpload() {
    if (class_ == kClassPlainText || class_ == kClassRemoteScan) {
        textOut_.close();
        // A copy cut short (full disk) must not replace the file the user has.
        std::error_code ec;
        if (textOut_.fail())
            ec = std::make_error_code(std::errc::io_error);
        else
            std::filesystem::rename(tempPath_, targetPath_, ec);
        if (ec) {
            failure_ = Failure::Refused;
            prompter_.Show("Error", Format("Cannot create file %s.", targetPath_), platform::Buttons::Ok,
                           platform::Icon::Error);
            DiscardUploadTemp();
        } else {
            tempPath_.clear();
            table::SetFileTimes(targetPath_, curDate_ + " " + curTime_);
            if (hooks_.saved) hooks_.saved(targetPath_);
        }
        CloseOnInstrument();
        return;
    }
    std::string name = curName_;
    int kind = FileKindOf(name);
    if (name.find('.') == std::string::npos || kind == kUnknownKind) {
        if (name.find("LOGFILE") != std::string::npos)
            name += ".log";
        else if (limitFlag_)
            name += passFlag_ ? ".lmp" : ".lmf";
        else
            name += ".pop";
    }
    if (class_ == kClassTransponders) {
        // The satellite export is written with its extension in lower case.
        auto dot = name.find_last_of('.');
        for (std::size_t i = dot; dot != std::string::npos && i < name.size(); ++i)
            name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    std::string path = platform::JoinPath(c_.pcFolder, name);
    bool save = true;
    if (table::FileExists(path) && !overwriteAll_) {
        OverwriteChoice a = AskOverwrite(name);
        if (a == OverwriteChoice::OverwriteAll) overwriteAll_ = true;
        if (a == OverwriteChoice::Cancel) {
            save = false;
            if (hooks_.kept) hooks_.kept(path);
        }
    }
    if (save && doc_) {
        if (table::TblFile* t = doc_->Table()) {
            if (t->FindHeader("Date") < 0) t->AddHeader("Date", curDate_);
            if (t->FindHeader("Time") < 0) t->AddHeader("Time", curTime_);
        }
        // Written beside the target and renamed over it only once complete, so neither a failed
        // write nor a pulled cable destroys an existing file.
        tempPath_ = platform::JoinPath(c_.pcFolder, ".luma-part-" + name);
        std::error_code ec;
        if (!doc_->Save(tempPath_) || (std::filesystem::rename(tempPath_, path, ec), ec)) {
            failure_ = Failure::Refused;
            prompter_.Show("Error", Format("Cannot create file %s.", path), platform::Buttons::Ok,
                           platform::Icon::Error);
            DiscardUploadTemp();
        } else {
            tempPath_.clear();
            table::SetFileTimes(path, curDate_ + " " + curTime_);
            if (hooks_.saved) hooks_.saved(path);
            if (doc_->RecordCount() > 0) {
                if (c_.openAfterUpload) {
                    bool ok = hooks_.openInViewer && hooks_.openInViewer(path);
                    if (!ok)
                        prompter_.Show("Error", kMsgOpenFailedPc, platform::Buttons::Ok, platform::Icon::Error);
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

// ---------------------------------------------------------------------------------------------
// Download

void TransferSession::DownloadSelected() {
    if (!Protocol() || state_ != Ready) return;
    if (!BeginTransfer(false)) return;
    DownloadNextFile();
}

void TransferSession::StopDownload() {
    source_.reset();
    if (sourceFile_.is_open()) sourceFile_.close();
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
        sourceFile_.open(path, std::ios::binary);
        haveNextLine_ = false;
        if (!sourceFile_) {
            failure_ = Failure::Refused;
            prompter_.Show("Error", Format("Error opening %s or incorrect format for downloading.", row.name),
                           platform::Buttons::Ok, platform::Icon::Error);
            SetButtons(true);
            state_ = Ready;
            return;
        }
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
    std::string sent = std::string(1, DriveLetter()) + ":" + row.name.substr(0, 32);
    state_ = DownloadCreating;
    Protocol()->CreateFile(sent, dateText, timeText, recordSize);
}

bool TransferSession::SendNextRecord() {
    std::string text;
    if (source_) {
        if (dlIndex_ >= dlTotal_) return false;
        text = source_->RecordHex(dlIndex_);
    } else {
        // One line of at most 599 characters, its line break included.
        int ch;
        while (text.size() < 599 && (ch = sourceFile_.get()) != EOF) {
            text += static_cast<char>(ch);
            if (ch == '\n') break;
        }
        if (text.empty()) return false;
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
