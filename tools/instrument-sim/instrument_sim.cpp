/*
 * Plays a meter on a pseudo-terminal so a host program can talk to it as to a serial port. Start
 * preloads flash, opens the pty, creates the wake pipe, lists the port in the shared USB list and
 * starts Serve on its own thread. Serve cuts the byte stream into STX, payload, ETX, checksum
 * frames and hands each to OnFrame, which paces the answer at the line rate, injects the
 * configured faults and asks the flash side first, then the meter. A restart goes through Reopen,
 * which drops and recreates the port. Stop wakes Serve through the pipe, joins it, dumps flash and
 * removes links and listing.
 */
#include "instrument_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sim {

// Monotonic, so a change of the wall clock cannot shift pacing deadlines or turnaround times.
std::int64_t MonotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example 2 s and 500 ns give 2'000'000'500.
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

namespace {
// A UART hands what it received over in FIFO-sized pieces; handing the pty one byte at a time
// would wake the host for every byte, which costs it far more than a real line does.
constexpr std::size_t kFifoBytes = 16;

// Sleeps to an absolute time, so a late wake-up shifts nothing that is paced after it.
void SleepUntilNs(std::int64_t t) {
    // Splits the absolute time back into seconds and nanoseconds, e.g. 2'000'000'500 becomes {2,
    // 500}.
    timespec ts{static_cast<time_t>(t / 1'000'000'000LL), static_cast<long>(t % 1'000'000'000LL)};
    // clock_nanosleep returns its error rather than setting errno; an interrupted sleep retries
    // with the same absolute deadline, so the interruption does not lengthen the wait.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}
}  // namespace

// Parses comma-separated items: "kind@CN" targets the Nth command with letter C, "key=value" sets
// a rate or a time. For example "nak=0.1,cut@P3" sets a 10 % NAK rate and cuts the answer to the
// third P command. Empty items are skipped; one bad item rejects the whole text.
bool ParseFaults(const std::string& text, Faults* out) {
    Faults f;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        if (item.empty()) continue;
        if (auto at = item.find('@'); at != std::string::npos) {
            static const std::pair<const char*, TargetedFault::Kind> kKinds[] = {
                {"nakbyte", TargetedFault::NakByte}, {"ackbyte", TargetedFault::AckByte},
                {"cut", TargetedFault::Cut},         {"change", TargetedFault::Change},
                {"lost", TargetedFault::Lost},       {"late", TargetedFault::Late}};
            TargetedFault t;
            bool known = false;
            for (const auto& [word, kind] : kKinds)
                if (item.compare(0, at, word) == 0 && std::strlen(word) == at) {
                    t.kind = kind;
                    known = true;
                }
            // Needs a command letter and at least one count digit: "cut@P" has at 3 and size 5,
            // and 5 >= 5 rejects it.
            if (!known || at + 2 >= item.size()) return false;
            t.command = item[at + 1];
            char* end = nullptr;
            long n = std::strtol(item.c_str() + at + 2, &end, 10);
            // The count must use up the rest of the item and be at least 1, because commands are
            // counted from 1.
            if (*end != '\0' || n < 1) return false;
            t.nth = static_cast<int>(n);
            f.targeted.push_back(t);
            continue;
        }
        auto eq = item.find('=');
        if (eq == std::string::npos) return false;
        std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        char* end = nullptr;
        // The value must parse as a whole and be non-negative.
        double v = std::strtod(value.c_str(), &end);
        if (end == value.c_str() || *end != '\0' || v < 0) return false;
        if (key == "nak")
            f.nak = v;
        else if (key == "sum")
            f.sum = v;
        else if (key == "drop")
            f.drop = v;
        else if (key == "delay")
            f.delayMs = static_cast<int>(v);
        else if (key == "dropport")
            f.dropPortAfter = static_cast<int>(v);
        else if (key == "lost")
            f.lost = v;
        else if (key == "late")
            f.late = v;
        else if (key == "latems")
            f.lateMs = static_cast<int>(v);
        else if (key == "ctl")
            f.ctl = v;
        else if (key == "cut")
            f.cut = v;
        else if (key == "change")
            f.change = v;
        else if (key == "lostcreate")
            f.lostCreate = v;
        else
            return false;
        // Every key except the three times and counts is a probability and may not exceed 1.
        if (key != "delay" && key != "dropport" && key != "latems" && v > 1) return false;
    }
    *out = f;
    // Only a fully valid text replaces *out.
    return true;
}

InstrumentSim::InstrumentSim(SimOptions options)
    : options_(std::move(options)),
      meter_(options_.identity, options_.folder),
      flash_(options_.flash),
      rng_(options_.seed) {
    // The same numbering that FlashSide::Handle uses: 1 for the boot program, 0 for the main one.
    mode_ = options_.identity.module == "BOOT" ? 1 : 0;
    meter_.SetRefuseExisting(options_.refuseExisting);
}

InstrumentSim::~InstrumentSim() {
    Stop();
}

std::string InstrumentSim::PtyPath() const {
    std::lock_guard<std::mutex> lock(ptyMutex_);
    return ptyPath_;
}

bool InstrumentSim::OpenPty(std::string* error) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        *error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[256];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        *error = "cannot name the pseudo-terminal";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(ptyMutex_);
        // Written under the lock because PtyPath is read from other threads while Reopen changes
        // it.
        ptyPath_ = name;
    }
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        *error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        return false;
    }
    // Raw mode keeps the line discipline from echoing, translating or acting on control bytes, so
    // frames pass through unchanged.
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    // Non-blocking, so a host that stops reading cannot stall Serve in a write.
    int fl = ::fcntl(master_, F_GETFL);
    ::fcntl(master_, F_SETFL, fl | O_NONBLOCK);
    // A meter that comes back under another name after a restart leaves its first one.
    const bool renamed = !options_.relink.empty() && ptyOpens_++ > 0;
    const std::string link = renamed ? options_.relink : options_.link;
    if (renamed && !options_.link.empty()) ::unlink(options_.link.c_str());
    if (!link.empty()) {
        // Replaced in one step, so a host never finds the link missing, only old or new.
        const std::string tmp = link + ".new";
        ::unlink(tmp.c_str());
        // The symlink is made under a temporary name and renamed over the link.
        if (::symlink(name, tmp.c_str()) != 0 || ::rename(tmp.c_str(), link.c_str()) != 0) {
            *error = "cannot link " + link + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

void InstrumentSim::ClosePty() {
    for (int* fd : {&master_, &slave_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

// Each list line is "serial path"; the line with this meter's previous path is dropped and, when
// present, a new one appended, with "-" standing for an empty serial.
bool InstrumentSim::ListOnUsb(bool present, std::string* error) {
    if (options_.usbList.empty()) return true;
    // Several meters share one file: a lock file keeps their edits apart, and the new list is
    // renamed over the old one so that a reader sees either, never half of one.
    const std::string lockPath = options_.usbList + ".lock";
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // If the lock file cannot be opened, the edit goes ahead unlocked.
    if (lock >= 0) ::flock(lock, LOCK_EX);
    std::vector<std::string> lines;
    {
        std::ifstream in(options_.usbList);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream ss(line);
            std::string serial, path;
            // Lines that do not read as two words are kept as they are.
            if (ss >> serial >> path && !listedPath_.empty() && path == listedPath_) continue;
            lines.push_back(line);
        }
    }
    listedPath_.clear();
    if (present) {
        listedPath_ = PtyPath();
        lines.push_back((options_.usbSerial.empty() ? "-" : options_.usbSerial) + " " + listedPath_);
    }
    // The process id keeps two meters from writing the same temporary file.
    const std::string tmp = options_.usbList + ".new" + std::to_string(::getpid());
    bool ok = false;
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const auto& l : lines) out << l << "\n";
        ok = static_cast<bool>(out.flush());
    }
    // The rename runs only after a complete write; on failure the old list stays as it was.
    ok = ok && ::rename(tmp.c_str(), options_.usbList.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    if (lock >= 0) ::close(lock);
    if (!ok && error) *error = "cannot write " + options_.usbList;
    return ok;
}

// Runs on Serve's thread and blocks it for restartDelayMs, the time the meter is off the bus.
void InstrumentSim::Reopen() {
    ClosePty();
    // A bridge that re-enumerates leaves the bus and comes back, mostly under another name.
    ListOnUsb(false, nullptr);
    const std::int64_t until = MonotonicNs() + options_.restartDelayMs * 1'000'000LL;
    // Polling the wake pipe in 20 ms steps lets Stop end the wait early.
    while (!stop_ && MonotonicNs() < until) {
        pollfd p{wake_[0], POLLIN, 0};
        ::poll(&p, 1, 20);
    }
    std::string error;
    if (!stop_ && !OpenPty(&error)) std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
    if (!stop_ && master_ >= 0 && !ListOnUsb(true, &error))
        std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
    {
        std::lock_guard<std::mutex> lock(ptyMutex_);
        // Counted even when the wait was cut short or the port failed to open, so WaitForReopens
        // still wakes.
        ++reopens_;
    }
    reopened_.notify_all();
}

// count is the total number of reopens since construction; false when maxMs passes first.
bool InstrumentSim::WaitForReopens(int count, int maxMs) {
    std::unique_lock<std::mutex> lock(ptyMutex_);
    return reopened_.wait_for(lock, std::chrono::milliseconds(maxMs),
                              [&] { return reopens_.load() >= count; });
}

bool InstrumentSim::Dump(std::string* error) {
    if (options_.dumpDir.empty()) return true;
    return flash_.Dump(options_.dumpDir, error);
}

// Preload runs first so a bad preload fails before any port appears; the pipe exists before Serve
// polls it, and the listing comes after OpenPty because ListOnUsb reads the pty path.
bool InstrumentSim::Start(std::string* error) {
    if (!flash_.Preload(error)) return false;
    if (!OpenPty(error)) return false;
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = "cannot create a pipe";
        return false;
    }
    if (!ListOnUsb(true, error)) return false;
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

// Without the byte written to the pipe, Serve would only see stop_ after its 500 ms poll timeout;
// the flash is dumped only once the thread has finished changing it.
void InstrumentSim::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        char c = 1;
        [[maybe_unused]] ssize_t r = ::write(wake_[1], &c, 1);
        thread_.join();
        std::string error;
        if (!Dump(&error)) std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
    }
    for (int* fd : {&master_, &slave_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (!options_.link.empty()) ::unlink(options_.link.c_str());
    if (!options_.relink.empty()) ::unlink(options_.relink.c_str());
    ListOnUsb(false, nullptr);
}

SimStats InstrumentSim::Stats() const {
    std::lock_guard<std::mutex> lock(statsMutex_);
    return stats_;
}

std::vector<std::int64_t> InstrumentSim::TurnaroundsNs() const {
    std::lock_guard<std::mutex> lock(statsMutex_);
    return turnarounds_;
}

// A zero probability returns without drawing, so faults left off do not shift the random sequence
// that the seed fixes for the others.
bool InstrumentSim::Draw(double p) {
    if (p <= 0) return false;
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p;
}

// Matches the letter and ordinal that OnFrame stores for the current command before it checks for
// faults.
bool InstrumentSim::Targeted(TargetedFault::Kind kind) const {
    for (const TargetedFault& t : options_.faults.targeted)
        if (t.kind == kind && t.command == command_ && t.nth == commandNth_) return true;
    return false;
}

// Keeps payload[0], the command letter. A cut keeps it and half the rest: a 9-byte payload becomes
// 1 + 8 / 2 = 5 bytes. The caller passes only payloads longer than two bytes.
std::string InstrumentSim::Damaged(const std::string& payload, bool cut) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string p = payload;
    if (cut) {
        p.resize(1 + (p.size() - 1) / 2);
    } else {
        // Another digit in place of one: still a well-formed record, only its value differs.
        std::size_t at = 1 + std::uniform_int_distribution<std::size_t>(0, p.size() - 2)(rng_);
        char was = p[at];
        char now = was;
        while (now == was) now = kDigits[std::uniform_int_distribution<int>(0, 15)(rng_)];
        p[at] = now;
    }
    return Frame(p);
}

// Ten bit times per byte (start, eight data, stop): at 9600 baud, 16 bytes take 16 * 10 / 9600 s,
// about 16.7 ms. A baud of 0 turns pacing off.
std::int64_t InstrumentSim::LineNs(std::size_t bytes) const {
    return options_.baud ? static_cast<std::int64_t>(bytes) * 10'000'000'000LL / options_.baud : 0;
}

// startNs is the moment the first byte starts on the line; pacing is counted from there.
void InstrumentSim::SendBytes(const std::string& bytes, std::int64_t startNs) {
    std::size_t done = 0;
    while (done < bytes.size() && !stop_) {
        std::size_t n = bytes.size() - done;
        if (options_.baud) {
            // Bytes go out once the last of them has crossed the line, counted from the answer's
            // start: a late wake-up hands over more at once instead of delaying the rest.
            std::size_t upTo = std::min(bytes.size(), done + kFifoBytes);
            SleepUntilNs(startNs + LineNs(upTo));
            std::int64_t elapsed = std::max<std::int64_t>(MonotonicNs() - startNs, 0);
            // Bytes the line would have carried by now: 25 ms after the start at 9600 baud gives
            // 25e6 * 9600 / 1e10 = 24.
            auto due = static_cast<std::size_t>(elapsed * options_.baud / 10'000'000'000LL);
            // At least the current FIFO piece, never more than the whole answer.
            n = std::min(std::max(due, upTo), bytes.size()) - done;
        }
        ssize_t w = ::write(master_, bytes.data() + done, n);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
        } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
            // Any other write error abandons the rest without recording an end time or counting
            // the bytes.
            return;
        } else {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
    }
    // Serve measures from here to the host's next command for the turnaround times.
    lastAnswerEnd_ = MonotonicNs();
    std::lock_guard<std::mutex> lock(statsMutex_);
    stats_.bytesOut += done;
}

// True only when the port was reopened, telling Serve to throw away what it read from the old one.
bool InstrumentSim::OnFrame(const std::string& payload, bool sumOk, std::int64_t firstByteNs,
                            std::size_t frameLen) {
    {
        std::lock_guard<std::mutex> lock(statsMutex_);
        ++stats_.framesIn;
    }
    // At the line rate the whole frame takes this long to arrive; the answer starts then (plus any
    // injected delay), whenever this thread happens to wake.
    std::int64_t answerAt = firstByteNs + LineNs(frameLen) + options_.faults.delayMs * 1'000'000LL;
    // With no baud and no delay the deadline equals the first byte's time, and the answer goes out
    // at once.
    if (answerAt > firstByteNs) SleepUntilNs(answerAt);
    // A dropped frame gets no answer and is not carried out.
    if (Draw(options_.faults.drop)) {
        std::lock_guard<std::mutex> lock(statsMutex_);
        ++stats_.dropped;
        return false;
    }
    // A bad checksum is answered with NAK before the flash side or the meter sees the payload, so
    // the command is not carried out.
    if (!sumOk || Draw(options_.faults.nak)) {
        {
            std::lock_guard<std::mutex> lock(statsMutex_);
            ++stats_.naksSent;
        }
        SendBytes(std::string(1, static_cast<char>(kNak)), answerAt);
        return false;
    }
    FlashReply fr;
    // The meter only sees payloads the flash side declines; flash commands skip the lost, late,
    // stray-byte and damage faults and the command counts below.
    if (flash_.Handle(payload, &mode_, &fr)) {
        // Counts programming records, F or f with data, and on the dropPortAfter-th one, once per
        // run, pulls the port after Handle has already carried the record out.
        if (!payload.empty() && (payload[0] == 'F' || payload[0] == 'f') && payload.size() > 1 &&
            options_.faults.dropPortAfter > 0 && !portDropped_ &&
            ++flashRecords_ == static_cast<std::uint64_t>(options_.faults.dropPortAfter)) {
            // The cable is pulled before this record is answered.
            portDropped_ = true;
            Reopen();
            return true;
        }
        // Handle may have switched programs, and the meter's module text follows mode_.
        meter_.SetModuleText(mode_ == 1 ? "BOOT" : "MAIN");
        std::string out;
        if (fr.kind == FlashReply::Ack)
            out = std::string(1, static_cast<char>(kAck));
        else if (fr.kind == FlashReply::Nak)
            out = std::string(1, static_cast<char>(kNak));
        else
            out = lastFrame_ = Frame(fr.payload);
        SendBytes(out, answerAt);
        // Module status frames follow StatusGapMs apart; each becomes lastFrame_, so a NAK from
        // the host repeats the latest.
        for (const std::string& later : fr.later) {
            SleepUntilNs(MonotonicNs() + flash_.StatusGapMs() * 1'000'000LL);
            if (stop_) break;
            lastFrame_ = Frame(later);
            SendBytes(lastFrame_, MonotonicNs());
        }
        if (fr.restart) {
            // Let the host read the answer before the port goes away (a hang-up flushes it). The
            // answer reaches the host's queue a moment after the write, so first give it that
            // moment, then wait until the queue is empty.
            SleepUntilNs(MonotonicNs() + 50'000'000LL);
            // At most 400 rounds of 5 ms, about 2 s, then the port is reopened whatever is still
            // queued; FIONREAD on the slave counts bytes the host has not read yet.
            for (int i = 0; i < 400 && !stop_; ++i) {
                int queued = 0;
                if (::ioctl(slave_, FIONREAD, &queued) != 0 || queued == 0) break;
                pollfd p{wake_[0], POLLIN, 0};
                ::poll(&p, 1, 5);
            }
            // Set before the reopen, so the meter answers under the new model from its first
            // command on the new port.
            if (!options_.modelAfterRestart.empty()) meter_.SetModelText(options_.modelAfterRestart);
            Reopen();
            return true;
        }
        return false;
    }
    MeterReply r = meter_.Handle(payload);
    // Set after the meter handled the command; the third P frame, for example, gets ordinal 3 and
    // matches "cut@P3".
    command_ = payload.empty() ? 0 : payload[0];
    commandNth_ = ++commandCounts_[static_cast<unsigned char>(command_)];
    const bool lostCreate = command_ == 'U' && Draw(options_.faults.lostCreate);
    // Only commands the meter answers can lose or delay their answer.
    if (r.kind != MeterReply::None &&
        (Draw(options_.faults.lost) || lostCreate || Targeted(TargetedFault::Lost))) {
        // Carried out, but the host never hears of it.
        std::lock_guard<std::mutex> lock(statsMutex_);
        ++stats_.lost;
        return false;
    }
    if (r.kind != MeterReply::None && (Draw(options_.faults.late) || Targeted(TargetedFault::Late))) {
        {
            std::lock_guard<std::mutex> lock(statsMutex_);
            ++stats_.late;
        }
        // Counted from now, not from the end of the frame, so lateMs adds to the time already
        // spent.
        answerAt = MonotonicNs() + options_.faults.lateMs * 1'000'000LL;
        SleepUntilNs(answerAt);
    }
    if (r.kind != MeterReply::None) {
        // Noise on the line that reads as a control byte, just ahead of the answer.
        int stray = Targeted(TargetedFault::NakByte) ? kNak : Targeted(TargetedFault::AckByte) ? kAck : 0;
        if (!stray && Draw(options_.faults.ctl)) stray = Draw(0.5) ? kNak : kAck;
        if (stray) {
            {
                std::lock_guard<std::mutex> lock(statsMutex_);
                ++stats_.strayBytes;
            }
            SendBytes(std::string(1, static_cast<char>(stray)), answerAt);
            // The stray byte took its own time; the answer follows it at once.
            answerAt = MonotonicNs();
        }
    }
    switch (r.kind) {
        case MeterReply::Ack: SendBytes(std::string(1, static_cast<char>(kAck)), answerAt); break;
        case MeterReply::Nak: {
            std::lock_guard<std::mutex> lock(statsMutex_);
            ++stats_.naksSent;
        }
            SendBytes(std::string(1, static_cast<char>(kNak)), answerAt);
            break;
        case MeterReply::Frame: {
            lastFrame_ = Frame(r.payload);
            std::string out = lastFrame_;
            // Only P answers longer than two bytes are damaged, and a cut wins over a change;
            // lastFrame_ keeps the intact frame, so a NAK brings back the good one.
            if (command_ == 'P' && r.payload.size() > 2) {
                const bool cut = Draw(options_.faults.cut) || Targeted(TargetedFault::Cut);
                const bool change = !cut && (Draw(options_.faults.change) || Targeted(TargetedFault::Change));
                if (cut || change) {
                    out = Damaged(r.payload, cut);
                    std::lock_guard<std::mutex> lock(statsMutex_);
                    ++(cut ? stats_.cut : stats_.changed);
                }
            }
            if (Draw(options_.faults.sum)) {
                // XOR with a nonzero value always changes the frame's last byte.
                out.back() = static_cast<char>(out.back() ^ 0x5A);
                std::lock_guard<std::mutex> lock(statsMutex_);
                ++stats_.badSums;
            }
            SendBytes(out, answerAt);
            break;
        }
        case MeterReply::None: break;
    }
    // The port is unchanged.
    return false;
}

// Serve does all the port's I/O on one thread. The state machine waits for STX or a NAK, collects
// payload up to ETX (at most 1024 bytes are kept), then checks the next byte against FrameSum.
void InstrumentSim::Serve() {
    // The default timer slack (50 us) would make every paced wake-up late by most of a byte time.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    enum { Between, InFrame, Sum } state = Between;
    std::string payload;
    std::int64_t firstByteNs = 0;
    std::uint8_t buf[512];
    while (!stop_) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // The 500 ms timeout lets stop_ be checked even without a wake byte.
        int r = ::poll(fds, 2, 500);
        if (stop_) break;
        if (r <= 0) continue;
        if (!(fds[0].revents & POLLIN)) {
            // On a hang-up or error poll returns at once; the short sleep keeps the loop from
            // spinning.
            if (fds[0].revents & (POLLHUP | POLLERR))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        {
            std::lock_guard<std::mutex> lock(statsMutex_);
            stats_.bytesIn += static_cast<std::uint64_t>(n);
        }
        for (ssize_t i = 0; i < n; ++i) {
            std::uint8_t b = buf[i];
            switch (state) {
                case Between:
                    if (b == kStx) {
                        state = InFrame;
                        payload.clear();
                        firstByteNs = MonotonicNs();
                        lastCommandStart_ = firstByteNs;
                        // Turnaround runs from the end of the last answer to the host's next STX;
                        // samples stop at one million.
                        if (std::int64_t end = lastAnswerEnd_.load(); end > 0) {
                            std::lock_guard<std::mutex> lock(statsMutex_);
                            if (turnarounds_.size() < 1000000) turnarounds_.push_back(firstByteNs - end);
                        }
                    } else if (b == kNak) {
                        {
                            std::lock_guard<std::mutex> lock(statsMutex_);
                            ++stats_.naksIn;
                        }
                        // A NAK between frames asks for the last frame again; with no frame sent
                        // yet, or right after a reopen, nothing is sent.
                        if (!lastFrame_.empty()) {
                            std::string out = lastFrame_;
                            if (Draw(options_.faults.sum)) {
                                out.back() = static_cast<char>(out.back() ^ 0x5A);
                                std::lock_guard<std::mutex> lock(statsMutex_);
                                ++stats_.badSums;
                            }
                            {
                                std::lock_guard<std::mutex> lock(statsMutex_);
                                ++stats_.repeats;
                            }
                            // The repeat can draw its own checksum fault and goes out one byte
                            // time after the NAK.
                            SendBytes(out, MonotonicNs() + LineNs(1));
                        }
                    }
                    break;
                case InFrame:
                    if (b == kEtx)
                        state = Sum;
                    else if (payload.size() < 1024)
                        payload.push_back(static_cast<char>(b));
                    break;
                case Sum: {
                    state = Between;
                    bool ok = b == FrameSum(payload);
                    // The frame's length on the line is the payload plus STX, ETX and checksum: a
                    // 10-byte payload makes 13 bytes, about 13.5 ms at 9600 baud.
                    if (OnFrame(payload, ok, firstByteNs, payload.size() + 3)) {
                        // A new port: what was read from the old one is gone with it.
                        i = n;
                        lastFrame_.clear();
                    }
                    break;
                }
            }
        }
    }
}

}  // namespace sim
