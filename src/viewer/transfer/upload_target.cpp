/*
 * Decides where each uploaded instrument file lands and writes it there. Prepare checks the name
 * and, for text classes, asks about overwriting and opens a temporary part file. WriteText,
 * RestartText and FinishText then fill that file and commit it over the target. Other classes are
 * saved through SaveDocument once their final name is known. landed_ and overwriteAll_ last for
 * all files of one transfer: two meter files that map to one PC path are caught, and an "overwrite
 * all" answer holds until NewTransfer. Failures are reported through the prompter and discard the
 * part file.
 */
#include "viewer/transfer/upload_target.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/app_folders.h"
#include "platform/atomic_file.h"
#include "platform/prompter.h"
#include "table/file_helpers.h"
#include "table/tbl_file.h"
#include "viewer/transfer/file_kind.h"
#include "viewer/transfer/safe_name.h"

namespace transfer {
namespace {

bool IsTextClass(int storageClass) {
    return storageClass == kClassPlainText || storageClass == kClassRemoteScan;
}

}  // namespace

UploadTarget::UploadTarget(platform::Prompter& prompter, const TransferHooks& hooks)
    : prompter_(prompter), hooks_(hooks) {}

UploadTarget::~UploadTarget() {
    Discard();
}

// Closing first lets DiscardTemp remove a file that is no longer held open. Clearing tempPath_
// makes a second call, such as the destructor's, do nothing.
void UploadTarget::Discard() {
    if (textOut_.is_open()) textOut_.close();
    if (!tempPath_.empty()) {
        platform::DiscardTemp(tempPath_);
        tempPath_.clear();
    }
}

// An errno of 0 is reported as EIO, so the message never ends in an empty or "Success" reason.
void UploadTarget::CannotCreate(const std::string& path, int err) {
    // The reason goes with the name: a full disk and a folder the user may not write want
    // different remedies.
    prompter_.Show("Error", "Cannot create file " + path + ": " + std::strerror(err ? err : EIO) + ".",
                   platform::Buttons::Ok, platform::Icon::Error);
}

// landed_ only holds paths committed in this transfer. A file that merely exists in the folder is
// handled by MayOverwrite instead.
bool UploadTarget::TakenInThisTransfer(const std::string& path) {
    auto it = landed_.find(path);
    if (it == landed_.end()) return false;
    prompter_.Show("Error",
                   "The instrument files " + it->second + " and " + name_ + " would both be saved as " +
                       path + "; " + name_ + " is skipped.",
                   platform::Buttons::Ok, platform::Icon::Error);
    return true;
}

// The question is skipped when the target does not exist or "overwrite all" was chosen earlier in
// this transfer. A hook, when set, takes the place of the prompter's OK/Cancel question, and only
// the hook can answer OverwriteAll. Cancel reports the path to `kept` and returns false.
bool UploadTarget::MayOverwrite(const std::string& path, const std::string& name) {
    if (!table::FileExists(path) || overwriteAll_) return true;
    OverwriteChoice a = OverwriteChoice::Cancel;
    if (hooks_.askOverwrite) {
        a = hooks_.askOverwrite(name);
    } else if (prompter_.Show(
                   "Note", "File already exists in destination folder.\n" + name + "\nOverwrite this file?",
                   platform::Buttons::OkCancel, platform::Icon::Question) == platform::Answer::Ok) {
        a = OverwriteChoice::Ok;
    }
    if (a == OverwriteChoice::OverwriteAll) overwriteAll_ = true;
    if (a != OverwriteChoice::Cancel) return true;
    if (hooks_.kept) hooks_.kept(path);
    return false;
}

UploadTarget::Prepared UploadTarget::Prepare(const std::string& folder, const std::string& name,
                                             const std::string& dateText, const std::string& timeText,
                                             int storageClass) {
    // Any part file left over from the previous file is removed before its name and times are
    // replaced.
    Discard();
    folder_ = folder;
    name_ = name;
    dateText_ = dateText;
    timeText_ = timeText;
    std::string why = RefuseReason(name);
    if (!why.empty()) {
        prompter_.Show("Error",
                       "The instrument file name \"" + name + "\" cannot be used on this computer (" + why +
                           "). The file is skipped.",
                       platform::Buttons::Ok, platform::Icon::Error);
        return Prepared::Failed;
    }
    targetPath_ = platform::JoinPath(folder_, name_);
    // Non-text classes return Ready without the overwrite question: their extension, and so their
    // path, is only fixed in SaveDocument.
    platform::MakeFolders(folder_);
    // Remote limit scans are text on the instrument as on the PC: they are copied as they are,
    // and the satellite document converts them when they are opened.
    if (!IsTextClass(storageClass)) return Prepared::Ready;
    if (TakenInThisTransfer(targetPath_)) return Prepared::Failed;
    if (!MayOverwrite(targetPath_, name_)) return Prepared::Declined;
    // A fresh name of its own, never one a meter file can already have in the folder; removed
    // again if the program is interrupted.
    tempPath_ = platform::CreateTempBeside(targetPath_);
    // errno is captured right after each step, because later calls may change it before
    // CannotCreate reports it.
    int err = errno;
    if (!tempPath_.empty()) {
        textOut_.open(tempPath_, std::ios::binary | std::ios::trunc);
        err = errno;
    }
    // Both checks are needed: an open stream can still carry a failed state.
    if (!textOut_.is_open() || !textOut_) {
        Discard();
        CannotCreate(targetPath_, err);
        return Prepared::Failed;
    }
    return Prepared::Ready;
}

// Only the bytes before the first NUL are written. A record with no NUL is written whole, and one
// starting with NUL writes nothing.
void UploadTarget::WriteText(std::span<const std::uint8_t> record) {
    std::size_t n = 0;
    while (n < record.size() && record[n] != 0) ++n;
    textOut_.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(n));
}

// Without a part file (a non-text class, or one already discarded), there is nothing to restart
// and false is returned.
bool UploadTarget::RestartText() {
    if (tempPath_.empty()) return false;
    textOut_.close();
    textOut_.clear();
    textOut_.open(tempPath_, std::ios::binary | std::ios::trunc);
    if (textOut_) return true;
    CannotCreate(targetPath_, errno);
    Discard();
    return false;
}

UploadTarget::Finished UploadTarget::FinishText() {
    // errno is cleared so that a failure which sets none is reported as EIO by CannotCreate.
    errno = 0;
    // good() is read before close, because a write error earlier in the stream must fail the file
    // even when the close itself succeeds.
    bool ok = textOut_.good();
    textOut_.close();
    ok = ok && !textOut_.fail();
    // Plain text and remote scans are forced to disk (file, then folder) like every saved table.
    if (!ok || !platform::CommitTemp(tempPath_, targetPath_, platform::Durability::Synced)) {
        CannotCreate(targetPath_, errno);
        Discard();
        return Finished::Failed;
    }
    // After the commit, the part file no longer exists under tempPath_, so clearing it keeps
    // Discard from touching the committed target.
    tempPath_.clear();
    landed_[targetPath_] = name_;
    // The saved file takes the date and time the instrument listed for it.
    table::SetFileTimes(targetPath_, dateText_ + " " + timeText_);
    if (hooks_.saved) hooks_.saved(targetPath_);
    return Finished::Saved;
}

// Example: "SCAN1" has no dot and is not a log; with limitFlag false, it becomes "SCAN1.pop".
// "SCAN1.POP" keeps its known extension, and in the transponder class the lower-casing turns it
// into "SCAN1.pop" as well. The loop starts at the dot, so a name without one is left unchanged.
std::string UploadTarget::DocumentName(const std::string& name, int storageClass, bool limitFlag,
                                       bool passFlag) {
    std::string out = name;
    int kind = FileKindOf(out);
    if (out.find('.') == std::string::npos || kind == kUnknownKind) {
        if (out.find("LOGFILE") != std::string::npos)
            out += ".log";
        else if (limitFlag)
            out += passFlag ? ".lmp" : ".lmf";
        else
            out += ".pop";
    }
    if (storageClass == kClassTransponders) {
        // The satellite export is written with its extension in lower case.
        auto dot = out.find_last_of('.');
        for (std::size_t i = dot; dot != std::string::npos && i < out.size(); ++i)
            out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    }
    return out;
}

UploadTarget::Finished UploadTarget::SaveDocument(satellite::UploadSink& doc, int storageClass,
                                                  bool limitFlag, bool passFlag, std::string* pathOut) {
    const std::string name = DocumentName(name_, storageClass, limitFlag, passFlag);
    const std::string path = platform::JoinPath(folder_, name);
    // The path is handed out before any check, so a caller learns it even when the file is skipped
    // or kept.
    if (pathOut) *pathOut = path;
    if (TakenInThisTransfer(path)) return Finished::Failed;
    if (!MayOverwrite(path, name)) return Finished::Kept;
    if (table::TblFile* t = doc.Table()) {
        // Date and Time headers are added only when the table lacks them, so headers sent by the
        // instrument are kept.
        if (t->FindHeader("Date") < 0) t->AddHeader("Date", dateText_);
        if (t->FindHeader("Time") < 0) t->AddHeader("Time", timeText_);
    }
    // Saving writes a temporary file beside the target and renames it when complete, so neither
    // a failed write nor an interrupt destroys an existing file.
    errno = 0;
    if (!doc.Save(path)) {
        CannotCreate(path, errno);
        // A failed save also drops any part file still open from Prepare.
        Discard();
        return Finished::Failed;
    }
    tempPath_.clear();
    landed_[path] = name_;
    table::SetFileTimes(path, dateText_ + " " + timeText_);
    if (hooks_.saved) hooks_.saved(path);
    return Finished::Saved;
}

}  // namespace transfer
