#pragma once
// The updater's commands to the instrument over the framed link: identity, mode switch, flash
// erase and programming, header and module version reading, module programming, module image
// files, reset and keep-alive. Each command sends one frame and remembers what it expects; Parse
// turns the channel's code (and the reply frame) into one FlashResult for the dialog.
//
// Runs on the owner's loop thread; exactly one command is outstanding at a time.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "updater/flash/flash_geometry.h"

namespace comm {
class LinkChannel;
}

namespace flash {

// The command state: which command is outstanding. An ACK returns it as the result.
enum FlashCommand {
    CmdNone = 0,
    CmdIdentity = 1,
    CmdMode = 2,
    CmdProgram = 3,
    CmdEndProgram = 4,
    CmdErase = 6,
    CmdReadHeader = 7,
    CmdModuleVersion = 9,
    CmdFinishModule = 15,
    CmdReset = 16,
    CmdKeepAlive = 18,
    CmdEraseImageStore = 20,
    CmdCreateFile = 21,
    CmdWriteChunk = 22,
    CmdCloseFile = 23,
    CmdStartModule = 24,
};

// What Parse returns: the one result type of the flash client, which the updater's dialog and
// its programming run act on. An ACK gives the outstanding command's own number.
enum FlashResult {
    FlashIdentity = 1,  // an 'X' reply was parsed
    FlashModeAck = 2,
    FlashRecordAck = 3,
    FlashEndAck = 4,
    FlashHeaderUnasked = 5,  // a 'G' reply while no header read was outstanding
    FlashEraseDone = 6,      // erase acknowledged, no sectors left
    FlashVersion = 7,        // installed name and version available
    FlashModuleAcked = 9,    // module version request acknowledged without a reply frame
    FlashNak = 11,           // NAK after all retries
    FlashWait = 12,          // the client has sent the next command itself
    FlashNoReply = 13,       // no reply after all retries
    FlashUnexpected = 14,    // a reply letter without meaning here, or a short identity
    FlashModuleFinished = 15,
    FlashResetAck = 16,
    FlashKeepAliveAnswered = 18,
    FlashKeepAliveLost = 19,
    FlashImageStoreErased = 20,
    FlashFileCreated = 21,
    FlashChunkWritten = 22,
    FlashFileClosed = 23,
    FlashModuleStarted = 24,
    FlashModuleStatus = 25,
    FlashDeviceError = 27,  // 'U'/'W' status not 0, or check-sum failures after all retries
};

// Return values of the command operations.
constexpr int kSent = 0;
constexpr int kNotSent = -1;          // nothing was sent: the caller reports an error
constexpr int kSectorOutOfRange = 2;  // EraseFlash, family 0: first sector above the limit

// Longest data part of a write-chunk command ("W" + bytes within one frame).
constexpr int kMaxChunk = 508;

struct InstrumentIdentity {
    std::string model;  // trailing blanks kept
    std::string version;
    std::string serial;
    std::string mode;  // "MAIN" or "BOOT"
    std::string hardware;
};

struct ModuleStatus {
    std::uint8_t code = 0;
    std::uint8_t progress = 0;  // percent
    std::string text;           // at most 64 characters
};

// The offset of the first byte of a module image file that a write-chunk command cannot carry
// (a zero, which ends the chunk, or an ETX, which ends the frame), or -1 when it has none; `error`
// is set (naming the file) when it cannot be read.
long FindUnsendableByte(const std::string& path, std::string* error);

// The payload of a program-record command for a component described by `spec`, or "" when it
// cannot be sent: a family without a record format, or encoded data that does not fit one frame.
// The update run checks every record of an image with it before anything is erased.
std::string RecordPayload(const SectorSpec& spec, int sector, std::uint32_t offset, const std::uint8_t* bytes,
                          int length);

class FlashClient {
public:
    // `timeoutMs` and `retries` are the normal link settings ("Timeout", "Retries"); the client
    // restores them after a keep-alive. `debugLogPath` names the link log ("vamDebug.txt" in the
    // program folder), created anew; empty: no log.
    FlashClient(comm::LinkChannel& channel, int timeoutMs, int retries, const std::string& debugLogPath);
    ~FlashClient();
    FlashClient(const FlashClient&) = delete;
    FlashClient& operator=(const FlashClient&) = delete;

    // Re-binds to the channel after the owner reopened the link.
    void Bind(comm::LinkChannel& channel) { channel_ = &channel; }

    // Commands: kSent, or kNotSent when nothing could be sent (EraseFlash also kSectorOutOfRange).
    int RequestIdentity();
    int SwitchMode(int mode);  // 0 main, 1 boot; above 1 sends nothing
    // Programs `length` bytes at `offset` of `sector` of the current component (the sector description of the
    // last EraseFlash, ReadHeader or SetSpec). Refused when the family has no program format or
    // the escaped record does not fit one frame.
    int ProgramRecord(int sector, std::uint32_t offset, const std::uint8_t* bytes, int length);
    // One S1 record of at most 32 bytes for a module.
    int ProgramModuleRecord(int module, std::uint16_t address, int length, const std::uint8_t* bytes);
    int EndProgramming();
    int EraseFlash(const SectorSpec& spec, int firstSector, int count);
    int EraseModule(int module, std::uint32_t firstAddress, std::uint32_t lastAddress);
    int ReadHeader(const SectorSpec& spec, int lengthSectors);
    int ReadModuleVersion(int module);
    int FinishModule(int module);
    int Reset(int modeAfter);
    int KeepAlive();
    int EraseImageStore();
    // Creates a file on the instrument ("I:NAME" for module images). dateText "MM/DD/YYYY",
    // timeText "hh:mm:ss".
    int CreateFile(const std::string& name, const std::string& dateText, const std::string& timeText,
                   int flag);
    // Refused (nothing sent) when the chunk holds a zero or an ETX byte or is longer than kMaxChunk.
    int WriteChunk(const std::uint8_t* bytes, int length);
    int CloseFile();
    int StartModuleUpdate(int module);

    // The channel code of the channel message in, a FlashResult out.
    FlashResult Parse(int channelCode);

    // The component the following records belong to.
    void SetSpec(const SectorSpec& spec) { spec_ = spec; }
    const SectorSpec& Spec() const { return spec_; }
    int Family() const { return spec_.family; }

    int Command() const { return command_; }
    const std::string& LastReply() const { return lastReply_; }
    const InstrumentIdentity& Identity() const { return identity_; }
    int InstrumentMode() const { return instrumentMode_; }
    float HardwareVersion() const { return hardwareVersion_; }
    std::uint16_t ModuleMask() const { return moduleMask_; }
    const std::string& InstalledName() const { return installedName_; }
    const std::string& InstalledVersion() const { return installedVersion_; }
    std::uint16_t HeaderMark() const { return headerMark_; }
    // The last header read found the next-sector mark (0xBE16) on the component's last sector:
    // there is no header to read, and the installed version is unknown.
    bool InstalledVersionUnknown() const { return versionUnknown_; }
    const ModuleStatus& Status() const { return status_; }
    int CurrentSector() const { return currentSector_; }
    int SectorsLeft() const { return sectorsLeft_; }
    int NormalTimeoutMs() const { return timeoutMs_; }
    int NormalRetries() const { return retries_; }
    unsigned RecordCommands() const { return recordCommands_; }

    // The payload of a program-record command for the current family, or "" when it cannot be
    // sent (also what the tests and the benchmark compare).
    std::string ProgramRecordPayload(int sector, std::uint32_t offset, const std::uint8_t* bytes,
                                     int length) const;

private:
    int Send(const std::string& payload, int command);
    int SendHeaderRead();
    FlashResult ParseFrame();
    FlashResult ParseHeader();
    void ParseIdentity(const std::string& reply);
    void EndKeepAlive();
    void Log(const char* line);

    comm::LinkChannel* channel_;
    int timeoutMs_;
    int retries_;
    int command_ = CmdNone;
    std::string lastReply_;
    struct LogCloser {
        void operator()(std::FILE* f) const {
            if (f) std::fclose(f);
        }
    };
    std::unique_ptr<std::FILE, LogCloser> log_;
    SectorSpec spec_;
    int currentSector_ = 0;
    int headerLength_ = 1;
    int sectorsLeft_ = 0;
    InstrumentIdentity identity_;
    int instrumentMode_ = 2;
    float hardwareVersion_ = 1.0f;
    std::uint16_t moduleMask_ = 0;
    std::string installedName_;
    std::string installedVersion_;
    std::uint16_t headerMark_ = 0;
    bool versionUnknown_ = false;
    ModuleStatus status_;
    unsigned recordCommands_ = 0;
};

}  // namespace flash
