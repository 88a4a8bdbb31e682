#pragma once
// Where one uploaded file lands on the PC: its name in the data folder, the overwrite question,
// and the part file that is renamed over the target only once the file is complete, so that
// neither a failed write nor a pulled cable leaves half a file in place of the user's.
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "viewer/satellite/upload_sink.h"
#include "viewer/transfer/transfer_hooks.h"

namespace platform {
class Prompter;
}

namespace transfer {

// The satellite document for an upload of `kind` from an instrument of `model`.
std::unique_ptr<satellite::UploadSink> MakeUploadDocument(int model, int kind);

class UploadTarget {
public:
    enum class Prepared { Ready, Declined, Failed };
    enum class Finished { Saved, Kept, Failed };

    UploadTarget(platform::Prompter& prompter, const TransferHooks& hooks);
    ~UploadTarget();
    UploadTarget(const UploadTarget&) = delete;
    UploadTarget& operator=(const UploadTarget&) = delete;

    // A new transfer asks again about existing files.
    void NewTransfer() {
        overwriteAll_ = false;
        landed_.clear();
    }

    // The file `name` listed with `dateText`/`timeText` arrives next, into `folder`. Text
    // classes open their part file here; the others are asked about an existing file when their
    // final name is known.
    Prepared Prepare(const std::string& folder, const std::string& name, const std::string& dateText,
                     const std::string& timeText, int storageClass);
    // Class 3 and remote scans: the record's bytes up to its first NUL.
    void WriteText(std::span<const std::uint8_t> record);
    Finished FinishText();
    // The file is read again from its first record: the part file starts empty. False when it
    // cannot be created again.
    bool RestartText();

    // The name a document is saved under: an extension is added when the name has none or an
    // unknown one, by what the record stream said (a log, a passed or failed limit scan, else a
    // satellite export); the export's extension is written in lower case.
    static std::string DocumentName(const std::string& name, int storageClass, bool limitFlag, bool passFlag);
    // Saves `doc` under DocumentName; `path` receives the target's path.
    Finished SaveDocument(satellite::UploadSink& doc, int storageClass, bool limitFlag, bool passFlag,
                          std::string* path);

    // Removes an unfinished part file.
    void Discard();

    const std::string& Name() const { return name_; }
    const std::string& TargetPath() const { return targetPath_; }

private:
    bool MayOverwrite(const std::string& path, const std::string& name);
    // True, after saying so, when another meter file of this transfer was saved under `path`
    // ("SCAN1" and "SCAN1.POP" both become SCAN1.pop): one must never replace the other.
    bool TakenInThisTransfer(const std::string& path);
    void CannotCreate(const std::string& path, int err);

    platform::Prompter& prompter_;
    const TransferHooks& hooks_;
    std::string folder_, name_, dateText_, timeText_;
    std::string targetPath_;
    std::string tempPath_;
    std::ofstream textOut_;
    bool overwriteAll_ = false;
    std::map<std::string, std::string> landed_;  // PC path -> meter name, this transfer
};

}  // namespace transfer
