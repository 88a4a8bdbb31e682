/*
 * Runs each file operation of the transfer session as a chain of single commands: each step sets
 * `state_`, sends one protocol command and returns, and the answer comes back through Dispatch to
 * the handler for that state. Uploads and downloads share one queue of row indices that
 * BeginTransfer builds and FinishTransfer closes. Uploads take files from the meter in the order
 * UploadNextFile, OnRecord until the end, FinishUpload, then a close. Downloads take files to the
 * meter in the order DownloadNextFile, SendCreate, OnCreateAnswer, OnWriteAnswer for each record,
 * then a close. A time-out inside a record stream goes through RestartFile and ReopenAfterRestart,
 * and Abandon drops whatever is under way.
 */
#include "viewer/transfer/transfer_session.h"

// The file work of the transfer session: uploads from the meter, downloads to it and erasing a
// drive. The connection, listing and dispatch are in transfer_session.cpp.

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
#include "platform/text.h"
#include "platform/trace.h"
#include "table/file_helpers.h"
#include "table/tbl_file.h"
#include "viewer/transfer/file_kind.h"
#include "viewer/transfer/record_checks.h"
#include "viewer/transfer/safe_name.h"

namespace transfer {
namespace {

// Fills `fmt`'s single %s with `arg`; output longer than the 768-byte buffer is cut short, because
// snprintf always ends the buffer with a terminator.
std::string Format(const char* fmt, const std::string& arg) {
    char buf[768];
    std::snprintf(buf, sizeof buf, fmt, arg.c_str());
    return buf;
}

// Files(1) gives "1 file"; any other count, 0 included, takes the plural, as in "0 files".
std::string Files(int n) {
    return std::to_string(n) + (n == 1 ? " file" : " files");
}

// "(2 of 5)" after the file under way.
std::string OfTotal(int n, int total) {
    return "(" + std::to_string(n) + " of " + std::to_string(total) + ")";
}

}  // namespace

// For drive "A" and 3 files this reads "This will erase ALL 3 files from drive A on the
// instrument. Proceed?".
std::string EraseQuestion(const std::string& driveName, int files) {
    return "This will erase ALL " + Files(files) + " from drive " + driveName +
           " on the instrument. Proceed?";
}

// ---------------------------------------------------------------------------------------------
// Transfers

bool TransferSession::BeginTransfer(bool upload) {
    // The queue holds row indices into the instrument list (upload) or the PC list (download), in
    // list order, so the rows must not be reordered while a transfer runs.
    queue_.clear();
    queuePos_ = 0;
    if (upload) {
        for (int i = 0; i < static_cast<int>(c_.instrument.size()); ++i)
            if (c_.instrument[i].selected) queue_.push_back(i);
    } else {
        // Folder rows in the PC list are never queued, because only files can be sent to the
        // meter.
        for (int i = 0; i < static_cast<int>(c_.pc.size()); ++i)
            if (c_.pc[i].selected && !c_.pc[i].folder) queue_.push_back(i);
    }
    // With nothing selected, the refusal is recorded so that a command-line caller can report it,
    // and no state changes.
    if (queue_.empty()) {
        failure_ = Failure::Refused;
        prompter_.Show("Note", upload ? kMsgSelectUpload : kMsgSelectDownload, platform::Buttons::Ok,
                       platform::Icon::Information);
        return false;
    }
    // The progress bar counts files, not records; the record count shows in `records` instead.
    c_.progressMax = static_cast<int>(queue_.size());
    c_.progressPos = 0;
    filesDone_ = 0;
    filesLanded_ = 0;
    recordsShown_ = 0;
    totalRestarts_ = 0;
    c_.records = "0";
    if (upload) upload_.NewTransfer();
    // All four action buttons stay off for the whole transfer; FinishTransfer or a failing step
    // turns them back on.
    c_.transferSelected = c_.transferAll = c_.download = c_.erase = false;
    SetStatus("Transferring...");
    Changed(kChangedProgress | kChangedButtons);
    return true;
}

void TransferSession::FinishTransfer(bool upload) {
    c_.progressPos = 0;
    c_.records = "Done";
    if (upload) {
        // `filesLanded_` counts only files that were really saved or fully written, so skipped or
        // refused files leave it lower than the queue size.
        c_.activity = Files(filesLanded_) + " saved in " + c_.pcFolder;
    } else {
        c_.activity = Files(filesLanded_) + " written to drive " + DriveName();
    }
    state_ = Ready;
    SetStatus("Transfer Complete.");
    c_.transferSelected = c_.transferAll = c_.erase = true;
    // Download is offered again only when the current drive accepts writes; the other three
    // buttons are always turned back on.
    c_.download = DriveWritable();
    Changed(kChangedProgress | kChangedButtons);
    // The PC list is refilled so that the new files show with their current sizes and dates.
    if (upload) FillPcList();
}

void TransferSession::TransferSelected() {
    // Ignored without an open protocol or while any operation is under way, so a second click
    // cannot start a second conversation.
    if (!Protocol() || state_ != Ready) return;
    if (!BeginTransfer(true)) return;
    UploadNextFile();
}

void TransferSession::TransferAll() {
    // Selects every listed row first, so the result equals a selected transfer of the whole list.
    for (auto& r : c_.instrument) r.selected = true;
    Changed(kChangedInstrumentList);
    TransferSelected();
}

void TransferSession::UploadNextFile() {
    if (queuePos_ >= queue_.size()) {
        FinishTransfer(true);
        return;
    }
    // The bar shows files already finished: for the third file of five, `progressPos` is 2 while
    // the activity line says "(3 of 5)".
    c_.progressPos = filesDone_++;
    Changed(kChangedProgress);
    const InstrumentRow& row = c_.instrument[queue_[queuePos_++]];
    // The whole listed name: a name cut short opens no file on the meter (or the wrong one).
    curName_ = row.name;
    curDate_ = row.dateText;
    curTime_ = row.timeText;
    c_.activity = "Uploading " + curName_ + " " + OfTotal(filesDone_, static_cast<int>(queue_.size())) +
                  " into " + c_.pcFolder;
    Changed(kChangedProgress);
    std::string sent = curName_;
    char letter = DriveLetter();
    // Only these three models take a drive-qualified name such as "A:NAME"; other models, or a
    // drive letter of 0, get the bare name.
    if ((model_ == comm::Vm9 || model_ == comm::Lnm4qb || model_ == comm::Ln4qbPt) && letter != 0)
        sent = std::string(1, letter) + ":" + curName_;
    // The exact name sent is kept so that a close or restart addresses the same file.
    curSent_ = sent;
    restarts_ = 0;
    restarting_ = false;
    // The state is set before the command goes out, so the answer is routed to the open handling.
    state_ = UploadOpening;
    platform::trace("OpenFile %s\n", sent.c_str());
    Protocol()->OpenFile(sent);
}

void TransferSession::CloseOnInstrument() {
    // The state must be UploadClosing before the close is sent, so that its answer moves on to the
    // next file.
    state_ = UploadClosing;
    Protocol()->CloseFile();
}

int TransferSession::PrepareUploadTarget() {
    kind_ = FileKindOf(curName_);
    class_ = KindClass(kind_);
    doc_.reset();
    UploadTarget::Prepared p = upload_.Prepare(c_.pcFolder, curName_, curDate_, curTime_, class_);
    // A failed preparation counts as a refusal; any other result that is not Ready also skips the
    // file, with no failure recorded. The caller reads the return value 1 as "do not read this
    // file".
    if (p == UploadTarget::Prepared::Failed) failure_ = Failure::Refused;
    if (p != UploadTarget::Prepared::Ready) return 1;
    StartReading();
    return 0;
}

// Run both at the first read of a file and after each restart, so a restart starts from empty
// counters and a fresh document rather than from partial state.
void TransferSession::StartReading() {
    class_ = KindClass(kind_);
    doc_.reset();
    arrivedText_.clear();
    tableRecords_ = table::TblRecordCounters();
    tableRecordSize_ = 0;
    tableRowLength_ = 0;
    stream_ = satellite::RecordStream();
    stream_.timeText = curTime_;
    stream_.modelWord = comm::DataFileWord(static_cast<comm::InstrumentModel>(model_));
    // Plain text and remote scans go straight to the upload target, so only the other classes get
    // a decoding document.
    if (class_ != kClassPlainText && class_ != kClassRemoteScan) doc_ = MakeUploadDocument(model_, kind_);
}

bool TransferSession::RecordWhole(std::span<const std::uint8_t> rec) {
    // Raw text classes have no structure to check, so every record passes.
    if (class_ == kClassPlainText || class_ == kClassRemoteScan) return true;
    if (class_ != kClassTypedTable) return StreamRecordWhole(rec);
    if (tableRecords_.index == 0) {
        // Record 0 may still turn out to start an older record stream (a ".SPC" file).
        if (rec.size() < 5) return false;
        table::TblInfoRecord info = table::ParseInfoRecord(rec);
        // An unsupported info record in a ".SPC" file is checked as a stream record instead,
        // matching the -2 fallback in DecodeTableRecord.
        if (!info.Supported() && curName_.find(".SPC") != std::string::npos) return StreamRecordWhole(rec);
        tableRowLength_ = info.recordLength;
        return true;
    }
    if (!TableRecordWhole(rec, tableRecordSize_, tableRowLength_)) return false;
    // Each later record is checked against the size of the record before it; `tableRecordSize_` is
    // still 0 for the first record after record 0.
    tableRecordSize_ = static_cast<int>(rec.size());
    return true;
}

void TransferSession::FileDamaged(const std::string& reason) {
    // A restart takes precedence, and the file is refused only when no restarts are left or the
    // state does not allow one.
    if (RestartFile()) return;
    failure_ = Failure::Refused;
    prompter_.Show("Error", curName_ + " arrived damaged (" + reason + "). The file is not saved.",
                   platform::Buttons::Ok, platform::Icon::Error);
    doc_.reset();
    upload_.Discard();
    CloseOnInstrument();
}

void TransferSession::OnRecord() {
    std::span<const std::uint8_t> rec(Protocol()->Record(),
                                      static_cast<std::size_t>(Protocol()->RecordLength()));
    // A rejected record does not count toward `recordsShown_` and issues no ReadRecord; the
    // meter's repeat arrives as a new record.
    if (!RecordWhole(rec)) {
        // The sum fitted, but the record was cut or lengthened on the line: asked for again
        // like a frame with a wrong sum (the meter repeats it), within the same retries.
        platform::trace("Record %d of %s refused\n", recordsShown_ + 1, curName_.c_str());
        Protocol()->RejectFrame();
        return;
    }
    ++recordsShown_;
    c_.records = std::to_string(recordsShown_);
    Changed(kChangedProgress);
    if (class_ == kClassPlainText || class_ == kClassRemoteScan) {
        if (class_ == kClassRemoteScan) {
            // Only the text before the first zero byte joins the JSON text: for the bytes `{"a"`
            // followed by two zeros, 4 characters are added.
            std::size_t n = 0;
            while (n < rec.size() && rec[n] != 0) ++n;
            arrivedText_.append(reinterpret_cast<const char*>(rec.data()), n);
        }
        // The whole record is written, zero padding included, even though the JSON check saw only
        // the text before the first zero.
        upload_.WriteText(rec);
    } else if (class_ == kClassTypedTable) {
        int r = DecodeTableRecord(rec);
        // The table turned out to be an older stream, so from this record on the file is read as a
        // text table, and this same record is decoded that way.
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
    // Each accepted record asks for the next one; the end of the file reaches FinishUpload instead
    // of this handler.
    state_ = UploadReading;
    Protocol()->ReadRecord();
}

int TransferSession::DecodeTableRecord(std::span<const std::uint8_t> rec) {
    // With no document or no table in it, the record counts as unsupported, which still leads to
    // the ".SPC" fallback.
    table::TblFile* t = doc_ ? doc_->Table() : nullptr;
    table::TableRecordResult r =
        t ? table::DecodeTableRecord(tableRecords_, *t, rec) : table::TableRecordResult::Unsupported;
    const char* message = nullptr;
    switch (r) {
        case table::TableRecordResult::Ok: return 0;
        case table::TableRecordResult::Unsupported:
            // Returning -2 here leaves `failure_` untouched, because the file is still being read
            // in another form.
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
    // Both checks run before anything is saved, so a damaged file is read again or refused, never
    // kept.
    if (class_ == kClassRemoteScan && !JsonWellFormed(arrivedText_)) {
        FileDamaged("the remote scan is not JSON");
        return;
    }
    if (class_ == kClassTypedTable && doc_ &&
        tableRecords_.headersLeft + tableRecords_.columnsLeft + tableRecords_.enumsLeft > 0) {
        FileDamaged("the table ended before the headers, columns and enumerations it announced");
        return;
    }
    if (class_ == kClassPlainText || class_ == kClassRemoteScan) {
        UploadTarget::Finished f = upload_.FinishText();
        // A result that is neither Failed nor Saved keeps nothing and records no failure.
        if (f == UploadTarget::Finished::Failed) failure_ = Failure::Refused;
        if (f == UploadTarget::Finished::Saved) FileLanded();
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
            FileLanded();
            // A saved document with no records still counts as landed, but it gets a warning
            // instead of being opened.
            if (doc_->RecordCount() > 0) {
                if (c_.openAfterUpload) {
                    // Opening needs both the option and an `openInViewer` hook; without the hook
                    // the error box is shown.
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
    // Every path that does not restart the file ends with a close on the meter; the close answer
    // moves on to the next file.
    CloseOnInstrument();
}

void TransferSession::FileLanded() {
    ++filesLanded_;
    FillPcList();
}

bool TransferSession::SkipUnopenedFile() {
    // Every open was refused with a NAK while the line itself answered: the name is the meter's
    // problem, not the link's, so it costs this file only. A NAK while a file is read again after
    // a restart is still a link failure.
    if (state_ != UploadOpening || restarting_) return false;
    failure_ = Failure::Refused;
    prompter_.Show("Error", Format("The instrument did not open %s; the file is skipped.", curName_),
                   platform::Buttons::Ok, platform::Icon::Error);
    // The next queued file is opened at once, so one bad name does not end the transfer.
    UploadNextFile();
    return true;
}

bool TransferSession::RestartFile() {
    if (state_ != UploadReading && state_ != DownloadWriting) return false;
    // The limit is per file: with 3 retries the fourth time-out in the same file returns false,
    // while `totalRestarts_` keeps adding up across files.
    if (restarts_ >= link_.settings.retries) return false;
    ++restarts_;
    ++totalRestarts_;
    platform::trace("Restart %s (%d)\n", curName_.c_str(), restarts_);
    if (state_ == UploadReading) {
        // The partial document is dropped at once, so nothing from the broken pass can be saved.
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
    const int cls = KindClass(kind_);
    // Text output must be rewound in the target before reading again; if that fails the file is
    // refused and closed instead.
    if ((cls == kClassPlainText || cls == kClassRemoteScan) && !upload_.RestartText()) {
        failure_ = Failure::Refused;
        CloseOnInstrument();
        return;
    }
    StartReading();
    state_ = UploadReading;
    Protocol()->ReadRecord();
}

// Nothing from the broken operation is kept; WarnPartial tells the user only when a download had
// already created its file on the meter.
void TransferSession::Abandon() {
    upload_.Discard();
    doc_.reset();
    StopDownload();
    WarnPartial();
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
    // Frees the previous file's table or lines before anything else, including when the queue is
    // finished.
    StopDownload();
    if (queuePos_ >= queue_.size()) {
        FinishTransfer(false);
        // After a download the meter's directory is read again through a new connection cycle.
        Connect();
        return;
    }
    c_.progressPos = filesDone_++;
    Changed(kChangedProgress);
    const PcRow& row = c_.pc[queue_[queuePos_++]];
    curName_ = row.name;
    c_.activity = "Writing " + curName_ + " " + OfTotal(filesDone_, static_cast<int>(queue_.size())) +
                  " to drive " + DriveName();
    Changed(kChangedProgress);
    const std::string path = platform::JoinPath(c_.pcFolder, row.name);
    int recordSize = 0;
    dlIndex_ = 0;
    dlTotal_ = 0;
    // An over-long name returns the session to Ready without calling DownloadNextFile, so the rest
    // of the queue is not sent.
    if (static_cast<int>(row.name.size()) > kMaxInstrumentName) {
        failure_ = Failure::Refused;
        prompter_.Show("Error",
                       "The name " + row.name + " is longer than " + std::to_string(kMaxInstrumentName) +
                           " characters, which the instrument cannot list. The file is not sent.",
                       platform::Buttons::Ok, platform::Icon::Error);
        SetButtons(true);
        state_ = Ready;
        return;
    }
    const int kind = FileKindOf(row.name);
    if (platform::EndsWith(row.name, ".BIN") || platform::EndsWith(row.name, ".bin") ||
        platform::EndsWith(row.name, ".HEX") || platform::EndsWith(row.name, ".hex") ||
        KindClass(kind) == kClassPlainText) {
        // Record sizes for the create command: 144 for .BIN, 48 for .HEX, and 80 for the other
        // line files, which are the plain-text kinds.
        recordSize = platform::EndsWith(row.name, ".BIN") || platform::EndsWith(row.name, ".bin")   ? 144
                     : platform::EndsWith(row.name, ".HEX") || platform::EndsWith(row.name, ".hex") ? 48
                                                                                                    : 80;
        // Read whole and checked before anything is sent: the meter must never receive half a file.
        const bool binary = platform::EndsWith(row.name, ".BIN") || platform::EndsWith(row.name, ".bin");
        std::ifstream in(path, std::ios::binary);
        std::string content;
        if (in) content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // An open that fails leaves the stream failed without end-of-file, while a full read sets
        // end-of-file along with failbit, so only the first case counts as an error.
        if (!in && !in.eof()) {
            failure_ = Failure::Refused;
            prompter_.Show("Error", Format("Error opening %s or incorrect format for downloading.", row.name),
                           platform::Buttons::Ok, platform::Icon::Error);
            SetButtons(true);
            state_ = Ready;
            return;
        }
        // Binary files are split without the text treatment that the second argument switches on
        // for the others.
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
        // Table files are sent one record at a time, as hex text from the table, and the meter is
        // told the record size the table reports.
        dlTotal_ = source_->TotalRecords();
        recordSize = source_->InstrumentRecordSize();
    }
    std::string dateText = table::FileDateText(path);
    std::string timeText = table::FileTimeText(path);
    // The whole name goes to the meter: two long names cut to a common beginning would share one
    // file there.
    curSent_ = std::string(1, DriveLetter()) + ":" + row.name;
    dlDate_ = dateText;
    dlTime_ = timeText;
    dlRecordSize_ = recordSize;
    restarts_ = 0;
    createsSent_ = 0;
    // These counters are per file, so CreatedByUs and WarnPartial judge only the current file.
    dlCreated_ = false;
    SendCreate();
}

void TransferSession::SendCreate() {
    ++createsSent_;
    state_ = DownloadCreating;
    Protocol()->CreateFile(curSent_, dlDate_, dlTime_, dlRecordSize_);
}

bool TransferSession::CreatedByUs() const {
    // A second create of the same name, after a lost answer, would find the file our own first
    // create made.
    if (createsSent_ > 1) return true;
    // Without a repeat on the channel, the create went out once, so an "exists" answer means the
    // file was already there.
    if (!link_.channel || !link_.channel->Repeated()) return false;
    // A name the meter listed before this download began was there before our create.
    for (const auto& r : c_.instrument)
        if (r.name == curName_) return false;
    return true;
}

void TransferSession::WarnPartial() {
    // Clearing the flag makes sure the warning is shown at most once per file.
    if (!dlCreated_) return;
    dlCreated_ = false;
    prompter_.Show("Warning", "The instrument now holds a partial file " + curSent_ + ".",
                   platform::Buttons::Ok, platform::Icon::Warning);
}

bool TransferSession::SendNextRecord() {
    std::string text;
    if (source_) {
        // Returning false marks the end of the file; the index moves on only after a record is
        // written.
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
    // Status 15 is the answer shown to the user as "File already exists."; when our own create
    // made the file, it is treated as success.
    if (status == 15 && CreatedByUs()) {
        platform::trace("Create of %s answered: exists; it is ours\n", curSent_.c_str());
        status = 0;
    }
    if (status == 15) {
        failure_ = Failure::Refused;
        StopDownload();
        prompter_.Show("Error", kMsgFileExists, platform::Buttons::Ok, platform::Icon::Error);
        // After a repeated create, the meter may already hold our partial file, and this warns
        // about it.
        WarnPartial();
        state_ = Ready;
        return;
    }
    if (status != 0) {
        failure_ = Failure::Refused;
        StopDownload();
        prompter_.Show("Error", kMsgCreateFailed, platform::Buttons::Ok, platform::Icon::Error);
        WarnPartial();
        state_ = Ready;
        return;
    }
    dlCreated_ = true;
    state_ = DownloadWriting;
    dlIndex_ = 0;
    // A file with no records is closed at once and still counts as written.
    if (!SendNextRecord()) {
        dlCreated_ = false;
        ++filesLanded_;
        state_ = DownloadClosing;
        Protocol()->CloseFile();
    }
}

void TransferSession::OnWriteAnswer() {
    // Counts records the meter has answered, failures included, so the shown count can run one
    // past the records actually accepted.
    ++recordsShown_;
    c_.records = std::to_string(recordsShown_);
    Changed(kChangedProgress);
    if (Protocol()->Status() != 0) {
        failure_ = Failure::Refused;
        prompter_.Show("Error", kMsgWriteFailed, platform::Buttons::Ok, platform::Icon::Error);
        WarnPartial();
        StopDownload();
    } else if (SendNextRecord()) {
        // The next record is under way, and its answer arrives back here.
        return;
    } else {
        // The last record was accepted, so the file on the meter is whole and needs no partial
        // warning.
        dlCreated_ = false;
        ++filesLanded_;
    }
    StopDownload();
    // The close is sent on both success and failure, so the meter's file is always shut before the
    // next step.
    state_ = DownloadClosing;
    Protocol()->CloseFile();
}

// ---------------------------------------------------------------------------------------------
// Erase

void TransferSession::EraseAll() {
    if (!Protocol() || state_ != Ready) return;
    platform::Message question{"Warning", EraseQuestion(DriveName(), driveFiles_),
                               platform::Buttons::OkCancel, platform::Icon::Warning};
    // Enter, or a box nobody answers, keeps the files.
    question.cancelDefault = true;
    if (prompter_.Show(question) != platform::Answer::Ok) return;
    SetStatus("Erasing...");
    c_.erase = c_.transferSelected = c_.transferAll = c_.download = false;
    Changed(kChangedButtons);
    switch (model_) {
        case comm::Vireomatic:
            // This model is first put into mode 1, and the erase follows in a later step.
            state_ = EraseEntering;
            Protocol()->SetMode(1);
            break;
        case comm::KestrelS2:
        case comm::Tsat3260:
            state_ = EraseRunning;
            // These two models always erase drive "F", whichever drive is selected.
            Protocol()->EraseDrive("F");
            break;
        case comm::Vm9:
        case comm::Lnm4qb:
        case comm::Ln4qbPt:
            state_ = EraseRunning;
            // These models erase the drive currently selected in the dialog.
            Protocol()->EraseDrive(std::string(1, DriveLetter()));
            break;
        default:
            failure_ = Failure::Refused;
            prompter_.Show("Error", kMsgEraseUnsupported, platform::Buttons::Ok, platform::Icon::Error);
            break;
    }
}

}  // namespace transfer
