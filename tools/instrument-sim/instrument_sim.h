#pragma once
// The simulated meter on a pseudo-terminal: a thread reads the host's frames from the master
// side, answers them through Meter, and can throttle to a line rate and inject faults.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "flash_side.h"
#include "meter.h"

namespace sim {

// A fault put on one chosen answer: the answer to the n-th command (counted from 1 since the
// meter started, repeats included) whose payload begins with `command`.
struct TargetedFault {
    enum Kind { NakByte, AckByte, Cut, Change, Lost, Late } kind = NakByte;
    char command = 'P';
    int nth = 1;
};

struct Faults {
    double nak = 0;         // probability that a command is refused with NAK (not carried out)
    double sum = 0;         // probability that an answer frame carries a wrong check-sum
    double drop = 0;        // probability that a command is lost on the line (no answer at all)
    int delayMs = 0;        // extra wait before every answer
    int dropPortAfter = 0;  // close the port (a pulled cable) instead of answering record N; 0: never
    // File side only: the command is carried out but its answer is lost on the line, or sent only
    // after lateMs (past the host's time-out). Both make a repeated command run twice.
    double lost = 0;
    double late = 0;
    int lateMs = 1500;
    // Line faults that keep the sum right. A stray control byte (NAK or ACK) just before an
    // answer; a record answer cut to half its payload, or with one hexadecimal digit changed
    // into another, its sum computed again (a NAK from the host brings the record whole); a
    // create answer lost after the file was created.
    double ctl = 0;
    double cut = 0;
    double change = 0;
    double lostCreate = 0;
    std::vector<TargetedFault> targeted;
};

// "nak=P,sum=P,drop=P,delay=MS,lost=P,late=P,latems=MS,ctl=P,cut=P,change=P,lostcreate=P" and
// targeted faults "KIND@CN" (KIND nakbyte, ackbyte, cut, change, lost or late; C the command's
// letter; N its count), e.g. "cut@P5"; false on a malformed text.
bool ParseFaults(const std::string& text, Faults* out);

struct SimOptions {
    MeterIdentity identity;
    std::string folder;
    std::string link;  // symbolic link to create at the pty path (replaced if present)
    // After its first restart the meter comes back under this link instead (a re-enumerated USB
    // port gets a new name); the first link is removed. Empty: it keeps its link.
    std::string relink;
    std::uint32_t baud = 0;  // 0: no throttling
    Faults faults;
    std::uint64_t seed = 1;
    std::string usbList;  // fake USB bus file to add "SERIAL PTY" to
    std::string usbSerial = "VIREOMAT";
    FlashOptions flash;
    std::string dumpDir;          // flash and module contents written here when the meter stops
    int restartDelayMs = 300;     // a restarting meter's port is gone this long
    bool refuseExisting = false;  // a create for a name the drive holds is answered "exists" (15)
    // After its first restart the meter's identity names this model (empty: its own).
    std::string modelAfterRestart;
};

struct SimStats {
    std::uint64_t framesIn = 0, naksSent = 0, naksIn = 0, dropped = 0, badSums = 0, repeats = 0, lost = 0,
                  late = 0, strayBytes = 0, cut = 0, changed = 0;
    // Bytes on the line each way (what the host wrote, what the meter answered).
    std::uint64_t bytesIn = 0, bytesOut = 0;
};

class InstrumentSim {
public:
    explicit InstrumentSim(SimOptions options);
    ~InstrumentSim();
    InstrumentSim(const InstrumentSim&) = delete;
    InstrumentSim& operator=(const InstrumentSim&) = delete;

    // Opens the pty and starts serving; false with a reason.
    bool Start(std::string* error);
    void Stop();
    // The current pty: a meter that restarts comes back on a new one (--link follows it).
    std::string PtyPath() const;
    // How often the port was closed and opened again (restarts and dropped ports).
    int Reopens() const { return reopens_.load(); }
    // Waits until the port has been opened again `count` times in all; false after `maxMs`.
    bool WaitForReopens(int count, int maxMs);
    FlashSide& Flash() { return flash_; }
    // Writes the flash side's contents to the dump folder; false with a reason.
    bool Dump(std::string* error);
    SimStats Stats() const;
    // Monotonic nanoseconds when the last byte of the last answer was handed to the pty, and
    // when the first byte of the latest command frame arrived (for turnaround measurements).
    std::int64_t LastAnswerEndNs() const { return lastAnswerEnd_.load(); }
    std::int64_t LastCommandStartNs() const { return lastCommandStart_.load(); }
    // Host turnarounds seen so far: from the last byte of an answer to the first byte of the next
    // command, in nanoseconds.
    std::vector<std::int64_t> TurnaroundsNs() const;

private:
    void Serve();
    bool OpenPty(std::string* error);
    void ClosePty();
    // Closes the port, waits as a re-enumerating meter does and opens a new one.
    void Reopen();
    // Enters the current pty into the fake USB bus file (or takes it out), as a bridge arrives on
    // and leaves the bus; other meters' lines stay as they are.
    bool ListOnUsb(bool present, std::string* error);
    // Returns true when the port was reopened (the rest of what was read is gone with it).
    bool OnFrame(const std::string& payload, bool sumOk, std::int64_t firstByteNs, std::size_t frameLen);
    // Hands `bytes` to the host as a line that starts sending at `startNs` would deliver them.
    void SendBytes(const std::string& bytes, std::int64_t startNs);
    // Time `bytes` take on the line at the set rate (0 without throttling).
    std::int64_t LineNs(std::size_t bytes) const;
    bool Draw(double p);
    // The targeted fault of `kind` is set for the current command.
    bool Targeted(TargetedFault::Kind kind) const;
    // A record answer cut or changed on the line, its sum made right again.
    std::string Damaged(const std::string& payload, bool cut);

    SimOptions options_;
    Meter meter_;
    FlashSide flash_;
    int mode_ = 0;
    std::uint64_t flashRecords_ = 0;
    bool portDropped_ = false;
    std::atomic<int> reopens_{0};
    int ptyOpens_ = 0;  // on the serving thread only, after Start
    mutable std::mutex ptyMutex_;
    std::condition_variable reopened_;
    int master_ = -1;
    int slave_ = -1;  // kept open so the line stays up between the host's opens
    int wake_[2] = {-1, -1};
    std::string ptyPath_;
    std::string listedPath_;  // the path this meter's line in the fake USB bus file names
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mt19937_64 rng_;
    std::string lastFrame_;  // the last answer frame, repeated when the host NAKs it
    int commandCounts_[256] = {};
    char command_ = 0;  // the current command's letter and its count
    int commandNth_ = 0;
    mutable std::mutex statsMutex_;
    SimStats stats_;
    std::vector<std::int64_t> turnarounds_;
    std::atomic<std::int64_t> lastAnswerEnd_{0};
    std::atomic<std::int64_t> lastCommandStart_{0};
};

std::int64_t MonotonicNs();

}  // namespace sim
