#pragma once
// The viewer's commands to the instrument and the reading of its answers. Each command sends one
// frame through the link channel and remembers what it expects; Parse turns the channel's code
// and the received payload into a ResponseCode for the transfer dialog.
#include <cstdint>
#include <string>

#include "link/instrument_model.h"

namespace comm {

class LinkChannel;

enum ResponseCode {
    RespNone = 0,
    RespIdentity = 1,
    RespModule = 2,
    RespModeAck = 3,
    RespG = 4,
    RespEraseAreaAck = 6,
    RespEraseAck = 7,
    RespH = 12,
    RespD = 14,
    RespI = 16,
    RespFileCount = 18,
    RespFileEntry = 19,
    RespOpenAck = 20,
    RespCloseAck = 21,
    RespRecord = 22,
    RespEndOfFile = 23,
    RespL = 46,
    RespLShort = 47,
    RespNakLimit = 49,
    RespNoReply = 50,
    RespUnexpected = 51,
    RespUnsolicitedAck = 52,
    RespCreateStatus = 53,
    RespWriteStatus = 54,
    RespChecksumLimit = 55,
    // The frame's sum was right but it cannot be what it claims (a record of an odd count of
    // hexadecimal digits, a status answer of the wrong length): the meter has been asked to send
    // it again, and the next channel message brings the repeat or the channel's failure.
    RespAwaitingRepeat = 56,
};

struct Identity {
    std::string modelName;     // trailing blanks kept
    std::string version;       // 5 characters
    std::string serialNumber;  // up to 7, cut at the first 0xFF
    std::string moduleName;    // 4 characters
    int option = 0;
    std::string hardwareVersion;  // leading blanks removed; "1.0" for short answers
    int extra = 0;
    InstrumentModel model = UnknownModel;
};

struct ModuleAnswer {
    int first = 0;
    int second = 0;
    std::string name;  // 10 characters
};

struct FileEntry {
    std::string name;  // at most 64 characters, 0xFF removed
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

constexpr int kMaxRecordBytes = 256;
constexpr int kMaxEntryName = 64;

class InstrumentProtocol {
public:
    explicit InstrumentProtocol(LinkChannel* channel) : channel_(channel) {}
    void Bind(LinkChannel* channel) { channel_ = channel; }
    LinkChannel* Channel() const { return channel_; }

    // Commands. Each returns 0 when the frame was handed to the channel; EraseArea returns 2 for
    // an area out of range (nothing sent); every other failure to send returns -1.
    int RequestIdentity();
    int RequestModule();
    int SetMode(int mode);
    int EraseArea(int area);
    int EraseDrive(const std::string& letterText);
    int RequestFileCount(char driveLetter);
    int RequestFileEntry(char driveLetter, int index);
    int OpenFile(const std::string& name);
    int CloseFile();
    int ReadRecord();
    // dateText "MM/DD/YYYY", timeText "hh:mm:ss"; values are clamped to their ranges.
    int CreateFile(const std::string& name, const std::string& dateText, const std::string& timeText,
                   int recordSize);
    int WriteRecord(const std::string& recordText);

    // The payload a command would send (also what the simulator and tests compare).
    static std::string CreateFilePayload(const std::string& name, const std::string& dateText,
                                         const std::string& timeText, int recordSize);
    std::string FileEntryPayload(char driveLetter, int index) const;
    std::string FileCountPayload(char driveLetter) const;

    // The channel code of the channel message in, a ResponseCode out.
    int Parse(int channelCode);
    // Parses a received payload as if it had come with FrameReceived (tests, simulator checks).
    int ParsePayload(const std::string& payload);

    int Pending() const { return pending_; }
    void SetPending(int code) { pending_ = code; }
    int ModeArgument() const { return mode_; }
    int Status() const { return status_; }
    const std::string& LastFrame() const { return lastFrame_; }
    const Identity& Id() const { return identity_; }
    InstrumentModel Model() const { return identity_.model; }
    void SetModel(InstrumentModel m) { identity_.model = m; }
    const ModuleAnswer& Module() const { return module_; }
    int FileCount() const { return fileCount_; }
    const FileEntry& Entry() const { return entry_; }
    const std::uint8_t* Record() const { return record_; }
    int RecordLength() const { return recordLength_; }
    int RecordHexChars() const { return recordHexChars_; }
    // The last record's text was an even count of hexadecimal digits: anything else is a frame
    // cut or changed on the line although its sum came out right.
    bool RecordWhole() const { return recordWhole_; }
    // The frame just parsed cannot be used: the meter is asked to send it again (LinkChannel::
    // RejectFrame); the answer, or the channel's failure, comes as a new channel message.
    void RejectFrame();

private:
    // `answer`: what answers the command (see LinkChannel::Send).
    int SendPayload(const std::string& payload, int pendingCode, char answer, bool repeatable = true);
    int ParseIdentity(const std::string& p);

    LinkChannel* channel_ = nullptr;
    int pending_ = 0;
    int mode_ = 0;
    int status_ = 0;
    std::string lastFrame_;
    Identity identity_;
    ModuleAnswer module_;
    int fileCount_ = 0;
    FileEntry entry_;
    std::uint8_t record_[kMaxRecordBytes] = {};
    int recordLength_ = 0;
    int recordHexChars_ = 0;
    bool recordWhole_ = true;
};

}  // namespace comm
