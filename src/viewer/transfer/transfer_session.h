#pragma once
// The logic of the viewer's "File Transfer" dialog: the connection cycle, the instrument's
// directory beside the PC folder, uploads, downloads and the erase, all one conversation driven
// by the port message (0x465) and the channel message (0x466) on the owner's event loop.
//
// The session keeps the values of every control itself; the Qt dialog (and the command line)
// show them and hand user actions back. `Hooks::changed` says which group of values changed.
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/open_link.h"
#include "platform/event_loop.h"
#include "platform/prompter.h"
#include "table/tbl_records.h"
#include "viewer/satellite/record_conversion.h"
#include "viewer/satellite/upload_sink.h"
#include "viewer/transfer/download_lines.h"
#include "viewer/transfer/drive_sections.h"
#include "viewer/transfer/pc_list.h"
#include "viewer/transfer/transfer_hooks.h"
#include "viewer/transfer/upload_target.h"

namespace platform {
class Profile;
}
namespace table {
class TblFile;
}

namespace transfer {

enum TransferState {
    Ready = 0,
    Connecting = 1,
    PortResting = 2,
    Counting = 3,
    Listing = 4,
    UploadOpening = 5,
    UploadReading = 6,
    UploadClosing = 7,
    EraseEntering = 8,
    EraseRunning = 9,
    EraseLeaving = 10,
    DownloadCreating = 11,
    DownloadWriting = 12,
    DownloadClosing = 13,
    // A time-out inside a file's record stream: the file is closed and read or written again from
    // its first record, since the lost piece may have been the answer and not the command.
    UploadRestarting = 14,
    DownloadRestarting = 15,
};

constexpr unsigned kConnectTimerId = 1128;
constexpr int kMaxListedFiles = 500;
// The meter lists at most this many characters of a name; a longer one could never be fetched.
constexpr int kMaxInstrumentName = 64;

// Groups of control values for Hooks::changed.
enum Changed : unsigned {
    kChangedStatus = 1u << 0,
    kChangedIdentity = 1u << 1,
    kChangedButtons = 1u << 2,
    kChangedPort = 1u << 3,
    kChangedFileSet = 1u << 4,
    kChangedDrives = 1u << 5,
    kChangedTypes = 1u << 6,
    kChangedInstrumentList = 1u << 7,
    kChangedPcList = 1u << 8,
    kChangedProgress = 1u << 9,
    kChangedNote = 1u << 10,
    kChangedAll = 0xFFFFu,
};

struct InstrumentRow {
    std::string name;
    std::string dateText;   // "MM/DD/YYYY", kept for the upload
    std::string shownDate;  // user's short date form
    std::string timeText;   // "hh:mm:ss"
    int kind = 0;
    bool selected = false;
};

struct TransferControls {
    int fileSet = 0;
    std::vector<std::string> drives;
    int drive = -1;
    std::vector<std::string> types;
    int type = -1;
    std::vector<InstrumentRow> instrument;
    std::vector<PcRow> pc;
    std::string pcFolder;
    std::string note;
    std::string model, version, serial;
    std::string portChoice = "Auto";
    bool portChooserEnabled = true;
    std::string status;
    // What the transfer is doing, in words: the file under way and where it goes; afterwards
    // how many files went where.
    std::string activity;
    std::string records;
    bool transferSelected = true;  // 1002
    bool transferAll = true;       // 1003
    bool download = false;         // 1011
    bool erase = true;             // 1010
    int progressMax = 0;
    int progressPos = 0;
    bool openAfterUpload = false;  // 1029
};

// What ended the last operation badly, for callers that must report an exit status.
enum class Failure { None, Link, Refused };

class TransferSession {
public:
    using Hooks = TransferHooks;

    TransferSession(platform::EventLoop& loop, platform::Prompter& prompter, platform::Profile& settings,
                    comm::LinkGlobals& link, std::string dataFolder, Hooks hooks = TransferHooks());
    ~TransferSession();
    TransferSession(const TransferSession&) = delete;
    TransferSession& operator=(const TransferSession&) = delete;

    // ---- User actions ------------------------------------------------------------------------
    // Opening the dialog the first time: lists, file set 0, then Connect.
    void Open();
    void Connect();
    // The port chooser: "Auto", "Com 1" ... "Com12".
    void ChoosePort(const std::string& choiceText);
    void ChooseFileSet(int fileSet);
    void SelectDrive(int drive);
    void SelectType(int type);
    void SetInstrumentSelected(int row, bool selected);
    void SetPcSelected(int row, bool selected);
    void SetOpenAfterUpload(bool on);
    void TransferSelected();
    void TransferAll();
    void DownloadSelected();
    void EraseAll();
    void PcDoubleClick(int row);
    void HeaderClick();
    // "Done" (OK and Cancel alike): the timer stops; the link stays for the next time.
    void Done();

    // ---- The meter plugged in and pulled out (told by a device watcher) ----------------------
    // A meter's bridge arrived at `device`: while no meter is connected and nothing is under
    // way, it is connected at once, unless "Communication"/"AutoConnect" is 0.
    void MeterArrived(const std::string& device);
    // The bridge at `device` left. When it carried the connected meter, what was under way ends
    // as a lost link (nothing half-written is kept) and the dialog shows "Not connected" until
    // a meter arrives again.
    void MeterLeft(const std::string& device);
    bool AutoConnect() const { return autoConnect_; }
    // A meter has answered and its link is open.
    bool Connected() const;

    // ---- Messages (the owner's loop delivers them to the session's target) -------------------
    void OnMessage(const platform::LoopMessage& m);
    void OnTimer(unsigned timerId);
    void Dispatch(int responseCode);

    // ---- State -------------------------------------------------------------------------------
    const TransferControls& Controls() const { return c_; }
    TransferState State() const { return state_; }
    platform::TargetId Target() const { return target_; }
    int CurrentModel() const { return model_; }
    const std::vector<DriveInfo>& Drives() const { return drives_; }
    int FailureCount() const { return failCount_; }
    Failure LastFailure() const { return failure_; }
    void ClearFailure() { failure_ = Failure::None; }
    // The program gives up waiting: whatever was under way ends as a link failure and nothing
    // unfinished is saved.
    void Abandon();
    // Files started again after a time-out in their record stream, in this transfer.
    int Restarts() const { return totalRestarts_; }
    // Upload and download progress of the current transfer.
    int RecordsDone() const { return recordsShown_; }
    bool Busy() const;
    const std::string& DataFolder() const { return c_.pcFolder; }

private:
    // Connection cycle.
    void CloseConnection();
    void DetectUsb();
    void OnIdentity();
    void OnModule();
    // Directory.
    void LoadDrives();
    void LoadTypes(int drive);
    void FillPcList();
    void RefreshDirectory();
    void OnFileCount();
    void StartListing();
    void OnFileEntry();
    char DriveLetter() const;
    std::string DriveName() const;
    bool DriveWritable() const;
    // Upload.
    bool BeginTransfer(bool upload);
    void FinishTransfer(bool upload);
    void UploadNextFile();
    int PrepareUploadTarget();
    void OnRecord();
    // 0, -1 (stop this file) or -2 (not a typed table after all).
    int DecodeTableRecord(std::span<const std::uint8_t> record);
    void FinishUpload();
    // A file of the upload is complete in the PC folder: the PC list shows it at once.
    void FileLanded();
    void CloseOnInstrument();
    // A listed file the meter will not open (NAKs to the open): skipped, the transfer goes on.
    bool SkipUnopenedFile();
    bool RestartFile();
    void ReopenAfterRestart();
    // A fresh start of the current file's reading: its document, counters and checks.
    void StartReading();
    // Whether a record holds what the file's structure says it must (see record_checks.h).
    bool RecordWhole(std::span<const std::uint8_t> record);
    // The whole file broke its own structure (counts not met, a scan that is not JSON): it is
    // read again while restarts are left, else refused with `reason`.
    void FileDamaged(const std::string& reason);
    // Download and erase.
    void DownloadNextFile();
    void OnCreateAnswer();
    void OnWriteAnswer();
    bool SendNextRecord();
    void StopDownload();
    void SendCreate();
    // The create answer's "File already exists." for a name this download created itself (its
    // first create's answer was lost, or the file is being written again after a restart).
    bool CreatedByUs() const;
    // A download that fails after its file was created leaves that file partial on the meter.
    void WarnPartial();

    void LinkMessage(const char* text);
    void Changed(unsigned what);
    void SetButtons(bool on);
    void SetStatus(const std::string& text);
    std::string ConnectedText() const;
    comm::InstrumentProtocol* Protocol() const { return link_.protocol.get(); }

    platform::EventLoop& loop_;
    platform::Prompter& prompter_;
    platform::Profile& settings_;
    comm::LinkGlobals& link_;
    Hooks hooks_;
    platform::TargetId target_ = platform::kNoTarget;

    TransferControls c_;
    TransferState state_ = Ready;
    Failure failure_ = Failure::None;
    int failCount_ = 0;
    int connectRetryTime_ = 1000;
    int portCloseTime_ = 1000;
    bool usb_ = false;
    bool autoConnect_ = true;
    bool firstConnection_ = true;
    int lastFileSet_ = 0;
    int loadedFileSet_ = -1;  // the file set drives_ were loaded for
    std::string lastModel_;
    int model_ = 0;  // the program's current model
    std::vector<DriveInfo> drives_;

    // Listing.
    int fileCount_ = 0;
    int driveFiles_ = 0;  // as the meter counted them, before any cap
    int nextEntry_ = 0;

    // Transfer.
    std::vector<int> queue_;
    std::size_t queuePos_ = 0;
    int filesDone_ = 0;
    int filesLanded_ = 0;
    int recordsShown_ = 0;
    std::string curName_, curDate_, curTime_;
    std::string curSent_;  // the name as sent with OpenFile / CreateFile
    int restarts_ = 0;     // of the current file
    int totalRestarts_ = 0;
    bool restarting_ = false;

    // Upload.
    int kind_ = 0;
    int class_ = 0;
    std::unique_ptr<satellite::UploadSink> doc_;
    UploadTarget upload_;
    table::TblRecordCounters tableRecords_;
    int tableRecordSize_ = 0;  // size of the typed table's records after record 0
    int tableRowLength_ = 0;
    std::string arrivedText_;  // a remote scan as it arrives, checked as JSON at its end
    satellite::RecordStream stream_;

    // Download.
    std::unique_ptr<table::TblFile> source_;
    std::vector<std::string> sourceLines_;  // a file sent line by line
    int dlIndex_ = 0;
    int dlTotal_ = 0;
    std::string dlDate_, dlTime_;
    int dlRecordSize_ = 0;
    int createsSent_ = 0;     // for the current file
    bool dlCreated_ = false;  // the meter holds the current file, not yet whole
};

// Messages of the dialog.
inline constexpr const char* kMsgSelectUpload = "Click on one ore more files to transfer.";
inline constexpr const char* kMsgSelectDownload = "Click on one or more files to transfer.";
inline constexpr const char* kMsgNoFiles = "No files stored.";
inline constexpr const char* kNotConnected = "Not connected";
inline constexpr const char* kMsgTooManyFiles =
    "Too many files for allocated storage, some will not be shown.";
inline constexpr const char* kMsgNoMatching = "No matching files stored.";
inline constexpr const char* kMsgVireomaticNote = "Note: the Vireomatic does not distinguish files by type.";
// The erase question names the drive and how many files the meter counted on it, so the user
// sees what is about to go before saying yes.
std::string EraseQuestion(const std::string& driveName, int files);
inline constexpr const char* kMsgEraseUnsupported =
    "Erase not supported on this product or product has not been identified.";
inline constexpr const char* kMsgFileExists = "File already exists.";
inline constexpr const char* kMsgCreateFailed = "Error opening file in target device.";
inline constexpr const char* kMsgWriteFailed = "Error writing record in target device.";
inline constexpr const char* kMsgOpenFailedPc = "Error opening file or in file format.";
inline constexpr const char* kMsgOpenFailedPcList =
    "Error opening file or in file format.  Select a different file.";

}  // namespace transfer
