/*
 * Opens and runs one connection to an instrument on Linux. Open first looks for a USB bridge whose
 * serial number marks an instrument, then falls back to the serial device that PortMap assigns to
 * the port number; it sets that device to raw 8N1 and starts a worker thread. The worker polls the
 * device and an eventfd, fills the receive ring, sends one pending write at a time, and reports
 * each event by posting to the owner's event loop. Read drains the ring on the owner's thread. The
 * two threads hand work over through atomic flags and wake the worker with the eventfd, while
 * response time-outs live in a mutex-guarded, program-wide table with one slot per port number.
 */
#include "link/comm_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>

#include "platform/profile.h"
#include "platform/trace.h"

namespace comm {

bool SetTtyRateExact(int fd, unsigned rate);  // tty_baud.cpp

// Returns the first listed rate at or above the request: 5000 gives 9600, 56000 stays 56000, 0
// gives 1200, and 200000 passes every entry and falls back to 9600.
std::uint32_t ChooseBaud(std::uint32_t requested) {
    static const std::uint32_t kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};
    for (std::uint32_t r : kRates)
        if (r >= requested) return r;
    return 9600;
}

namespace {

// Returns 0 for any rate without a termios constant, 56000 among those ChooseBaud can return;
// ConfigureTty then sets that rate through SetTtyRateExact.
speed_t SpeedConstant(std::uint32_t rate) {
    switch (rate) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        default: return 0;
    }
}

// The response time-outs of the whole program: one slot per port number. Only the timer whose
// id is still recorded in a slot is delivered, so a restarted time-out silences the old one.
struct TimeoutSlot {
    // 0 means no time-out is pending in this slot; StopTimeout resets only this field.
    unsigned timerId = 0;
    platform::EventLoop* loop = nullptr;
    platform::TargetId owner = platform::kNoTarget;
    unsigned messageId = 0;
};
std::mutex g_slotsMutex;
// Indexed by port number; OnTimeoutExpired searches only 1..kMaxPortNumber.
TimeoutSlot g_slots[kMaxPortNumber + 1];

// Runs when a one-shot fires. A timer that StartTimeout replaced or StopTimeout cleared no longer
// matches any slot, so nothing is posted for it. The post is made after the lock is released.
void OnTimeoutExpired(platform::EventLoop* loop, unsigned timerId) {
    platform::TargetId owner = platform::kNoTarget;
    unsigned msg = 0;
    {
        std::lock_guard<std::mutex> lock(g_slotsMutex);
        for (int p = 1; p <= kMaxPortNumber; ++p) {
            TimeoutSlot& s = g_slots[p];
            if (s.timerId == timerId && s.loop == loop && s.owner != platform::kNoTarget) {
                owner = s.owner;
                msg = s.messageId;
                break;
            }
        }
    }
    if (owner != platform::kNoTarget) loop->Post(owner, msg, Timeout, 0);
}

// Accepts the prefix followed by digits alone: "ttyUSB12" with prefix "ttyUSB" gives 12, while
// "ttyUSB", "ttyUSB1x" and "ttyUSB0" with prefix "ttyS" fail.
bool NumberedName(const std::string& name, const std::string& prefix, long* n) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    char* end = nullptr;
    const char* digits = name.c_str() + prefix.size();
    long v = std::strtol(digits, &end, 10);
    if (end == digits || *end != '\0') return false;
    *n = v;
    return true;
}

// The group that owns a device, for the permission advice; empty when unknown or root's (joining
// root's group is no advice to give).
std::string DeviceGroup(const std::string& device) {
    struct stat st {};
    // A gid of 0 also returns empty, so the caller's default group is named instead.
    if (::stat(device.c_str(), &st) != 0 || st.st_gid == 0) return {};
    group g{};
    group* found = nullptr;
    char buf[1024];
    // An entry too large for the 1024-byte buffer makes getgrgid_r fail, and the group then stays
    // unknown.
    if (::getgrgid_r(st.st_gid, &g, buf, sizeof buf, &found) != 0 || !found || !found->gr_name) return {};
    return found->gr_name;
}

bool IsPermissionError(int err) {
    return err == EACCES || err == EPERM;
}
bool IsBusyError(int err) {
    // Both count as another holder of the device, giving PortInUse and the "in use" text.
    return err == EBUSY || err == EWOULDBLOCK;
}

class TtyModemLines : public ModemLines {
public:
    bool LowerDtrRts(int fd, const std::string& device) override {
        // TIOCMBIC clears only the given bits and leaves the other modem lines as they are.
        int bits = TIOCM_DTR | TIOCM_RTS;
        if (::ioctl(fd, TIOCMBIC, &bits) == 0) return true;
        platform::trace("DTR and RTS not lowered on %s (%s)\n", device.c_str(), std::strerror(errno));
        return false;
    }
};

}  // namespace

// For example EACCES on /dev/ttyUSB0 with an empty group gives "Permission denied on /dev/ttyUSB0
// (add yourself to the group dialout)"; ENOENT gives empty.
std::string PortOpenFailureText(int err, const std::string& device, const std::string& group) {
    if (IsPermissionError(err))
        return "Permission denied on " + device + " (add yourself to the group " +
               (group.empty() ? std::string("dialout") : group) + ")";
    if (IsBusyError(err)) return "Port " + device + " is in use";
    return {};
}

ModemLines& SystemModemLines() {
    static TtyModemLines lines;
    return lines;
}

std::vector<std::string> PortMap::PresentSerialDevices() {
    // The group order fixes the port numbers. With ttyUSB0, ttyACM0 and an answering ttyS0
    // present, they become ports 1, 2 and 3.
    const char* kGroups[] = {"ttyUSB", "ttyACM", "ttyS"};
    std::vector<std::string> out;
    for (const char* prefix : kGroups) {
        std::vector<std::pair<long, std::string>> found;
        // /dev is read once per group; if it cannot be opened, that group adds no devices.
        if (DIR* d = ::opendir("/dev")) {
            while (dirent* e = ::readdir(d)) {
                long n = 0;
                if (!NumberedName(e->d_name, prefix, &n)) continue;
                if (std::string(prefix) == "ttyS") {
                    // Legacy UART slots are registered whether or not a chip answers; the
                    // kernel reports an absent one as type 0.
                    std::ifstream type(std::string("/sys/class/tty/") + e->d_name + "/type");
                    int t = -1;
                    // A type file that cannot be read leaves t at -1, so the device is kept.
                    if (type >> t && t == 0) continue;
                }
                found.emplace_back(n, std::string("/dev/") + e->d_name);
            }
            ::closedir(d);
        }
        // Sorting the pairs by number first puts ttyS2 before ttyS10, which a sort by name would
        // not.
        std::sort(found.begin(), found.end());
        for (auto& f : found) out.push_back(f.second);
    }
    return out;
}

// Checks in this order: the fixed device for its own port, then a non-empty settings entry, then
// the present devices. /dev is listed afresh on each call.
std::string PortMap::DeviceForPort(int port) const {
    if (port == fixedPort && !fixedDevice.empty()) return fixedDevice;
    if (settings) {
        std::string s = settings->GetString("Ports", "Com" + std::to_string(port), "");
        if (!s.empty()) return s;
    }
    auto present = PresentSerialDevices();
    // A port beyond the present devices gives empty, which Open treats as ENOENT.
    if (port >= 1 && static_cast<std::size_t>(port) <= present.size()) return present[port - 1];
    return {};
}

CommPort::CommPort() = default;

CommPort::~CommPort() {
    Close();
}

// Sets raw 8 data bits, no parity, one stop bit and no flow control. VMIN and VTIME of 0 make read
// return at once with whatever is buffered, because the worker's poll does the waiting.
bool CommPort::ConfigureTty(int fd, std::uint32_t baud) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    speed_t sp = SpeedConstant(baud);
    if (sp != 0) {
        ::cfsetispeed(&t, sp);
        ::cfsetospeed(&t, sp);
    }
    ::tcflush(fd, TCIOFLUSH);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return false;
    // An unlisted rate is applied after tcsetattr, since that call keeps the speed fields in t
    // unchanged.
    if (sp == 0 && !SetTtyRateExact(fd, baud)) return false;
    return true;
}

void CommPort::OpenFailed(const std::string& device, int err) {
    sysError_ = err;
    failureText_ = PortOpenFailureText(err, device, DeviceGroup(device));
    if (IsPermissionError(err))
        error_ = PermissionDenied;
    else if (IsBusyError(err))
        error_ = PortInUse;
    else
        error_ = CommStateFailed;
    if (!failureText_.empty()) platform::trace("%s\n", failureText_.c_str());
}

void CommPort::Open(platform::EventLoop& loop, platform::TargetId owner, unsigned messageId, int portNumber,
                    std::uint32_t baud, const PortOptions& options) {
    // Closing first lets the same object be reopened: any earlier worker is joined and its
    // descriptors are closed.
    Close();
    loop_ = &loop;
    owner_ = owner;
    messageId_ = messageId;
    port_ = portNumber;
    baudRequested_ = baud;
    error_ = 0;
    sysError_ = 0;
    outstanding_ = false;
    usb_ = false;
    device_.clear();
    usbSerial_.clear();
    failureText_.clear();
    // The ring is never smaller than 16 bytes.
    ring_ = std::make_unique<ReceiveRing>(options.ringSize < 16 ? 16 : options.ringSize);

    // Non-blocking, so the worker's drain read cannot stall on a counter that is already zero.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        sysError_ = errno;
        error_ = EventCreateFailed;
        return;
    }
    // Opening goes on with port 1, but error_ stays set, so HasError reports true even when the
    // device opens.
    if (port_ < 1 || port_ > kMaxPortNumber) {
        error_ = PortNumberInvalid;
        port_ = 1;
    }

    // A bridge the user may not open, or that another program holds, is what the user has to
    // hear about when no other line opens either.
    int usbFailure = 0;
    // Only the first bridge that failed for permission or being busy is kept.
    std::string usbFailedDevice;
    if (options.searchUsb) {
        std::unique_ptr<UsbBus> own;
        UsbBus* bus = options.usb;
        if (!bus) {
            own = MakeSystemUsbBus();
            bus = own.get();
        }
        // The serial number is known from the listing, so only the chosen bridge is opened:
        // opening a stranger's tty would toggle its modem lines.
        for (const UsbDevice& d : bus->ListDevices()) {
            if (!IsInstrumentSerial(d.serialNumber)) continue;
            if (!options.usbDevice.empty() && d.device != options.usbDevice) continue;
            if (std::find(options.usbSkip.begin(), options.usbSkip.end(), d.device) != options.usbSkip.end())
                continue;
            int err = 0;
            UsbHandle h = bus->OpenByLocation(d.location, &err);
            if (!h.IsOpen()) {
                if (!usbFailure && (IsPermissionError(err) || IsBusyError(err))) {
                    usbFailure = err;
                    usbFailedDevice = d.device;
                }
                continue;
            }
            // The descriptor now belongs to this object, and Close releases it.
            fd_ = h.Release();
            usb_ = true;
            device_ = d.device;
            usbSerial_ = d.serialNumber;
            baudSet_ = 9600;  // the bridge keeps its own rate; the setting applies to serial ports
            break;
        }
    }

    if (!usb_) {
        device_ = options.map.DeviceForPort(port_);
        baudSet_ = ChooseBaud(baudRequested_);
        // A port that maps to no device takes the same path as a missing device node.
        int err = device_.empty() ? ENOENT : 0;
        // A line known to lead to another meter than the one followed stays closed either way.
        if (!err &&
            std::find(options.usbSkip.begin(), options.usbSkip.end(), device_) != options.usbSkip.end())
            err = ENOENT;
        if (!err) {
            fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0) err = errno;
        }
        // No sharing, as with the exclusive open of a COM port.
        if (!err) {
            // A non-zero result is taken as an errno; the descriptor is closed so the failure
            // leaves nothing open.
            err = ClaimTty(fd_);
            if (err) {
                ::close(fd_);
                fd_ = -1;
            }
        }
        if (err) {
            // A serial failure the user cannot mend yields to a bridge failure the user can. For
            // example, a bridge refused with EACCES plus no serial device reports the permission
            // text for the bridge.
            if (usbFailure && !IsPermissionError(err) && !IsBusyError(err))
                OpenFailed(usbFailedDevice, usbFailure);
            else
                OpenFailed(device_, err);
            return;
        }
        // On failure the exclusive mark is cleared before closing, and the error is recorded from
        // errno.
        if (!ConfigureTty(fd_, baudSet_)) {
            sysError_ = errno;
            error_ = CommStateFailed;
            ::ioctl(fd_, TIOCNXCL);
            ::close(fd_);
            fd_ = -1;
            return;
        }
        (options.modemLines ? *options.modemLines : SystemModemLines()).LowerDtrRts(fd_, device_);
    }

    // Reset before the thread starts, since the worker reads these at once.
    stop_ = false;
    workerDone_ = false;
    writeRequested_ = false;
    writePending_ = false;
    try {
        worker_ = std::thread([this] { Worker(); });
        // Set only once the thread runs; until then Write accepts nothing.
        open_ = true;
    } catch (const std::system_error& e) {
        sysError_ = e.code().value();
        error_ = ThreadCreateFailed;
    }
}

bool CommPort::HasError() const {
    // A missing ring means Open has not yet run on this object.
    return error_.load() != 0 || !ring_;
}

void CommPort::PostEvent(LinkEvent e) {
    if (loop_) loop_->Post(owner_, messageId_, static_cast<std::uintptr_t>(e), 0);
}

int CommPort::Write(const std::uint8_t* bytes, int length) {
    if (fd_ < 0 || !open_) return 0;
    // A length of 0 or less makes bytes a NUL-terminated string.
    if (length <= 0) length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(bytes)));
    if (length > kWriteBufferSize) length = kWriteBufferSize;
    // One write at a time: a request while the previous one is under way is dropped.
    if (writeRequested_.load() || writePending_.load()) return 0;
    // The buffer and length are filled before writeRequested_ is stored, so the worker sees a
    // complete request once it sees the flag.
    std::memcpy(writeBuf_, bytes, static_cast<std::size_t>(length));
    writeLen_ = length;
    writeRequested_.store(true);
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(wakeFd_, &one, sizeof one);
    return length;
}

int CommPort::Read(std::uint8_t* dest, int maximum) {
    if (!ring_ || maximum <= 0) return 0;
    int n = static_cast<int>(ring_->Get(dest, static_cast<std::size_t>(maximum)));
    // If the worker stopped reading because the ring was full, the room just freed is announced
    // through the eventfd so it polls the device again.
    if (starved_.exchange(false) && wakeFd_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(wakeFd_, &one, sizeof one);
    }
    // outstanding_ marks a DataAvailable that was posted but not yet read, and the worker posts
    // only when it sets that flag. Reading less than all the bytes therefore posts again here.
    if (!ring_->Empty()) {
        outstanding_ = true;
        PostEvent(DataAvailable);
    } else {
        outstanding_ = false;
        // Bytes that landed between the emptiness check and clearing the flag would otherwise
        // wait for the next chunk.
        if (!ring_->Empty() && !outstanding_.exchange(true)) PostEvent(DataAvailable);
    }
    return n;
}

// Each port number has one pending time-out. A restart stops the timer this loop started before,
// and the new id makes any late firing of the old one a no-op.
void CommPort::StartTimeout(int ms) {
    if (!loop_) return;
    platform::EventLoop* loop = loop_;
    unsigned old = 0;
    {
        std::lock_guard<std::mutex> lock(g_slotsMutex);
        // A slot filled from another loop is left running, and its id is never passed to this
        // loop.
        old = g_slots[port_].loop == loop ? g_slots[port_].timerId : 0;
    }
    if (old) loop->StopOneShot(old);
    unsigned id = loop->StartOneShot(ms, [loop](unsigned fired) { OnTimeoutExpired(loop, fired); });
    std::lock_guard<std::mutex> lock(g_slotsMutex);
    g_slots[port_] = TimeoutSlot{id, loop, owner_, messageId_};
}

// Clears the slot only if this loop and owner filled it, so another port object on the same number
// keeps its time-out.
void CommPort::StopTimeout() {
    if (!loop_) return;
    unsigned id = 0;
    {
        std::lock_guard<std::mutex> lock(g_slotsMutex);
        TimeoutSlot& s = g_slots[port_];
        if (s.loop == loop_ && s.owner == owner_) {
            id = s.timerId;
            s.timerId = 0;
        }
    }
    if (id) loop_->StopOneShot(id);
}

// Safe to call twice: the second call finds no joinable thread and no open descriptors.
void CommPort::Close() {
    if (worker_.joinable()) {
        stop_ = true;
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(wakeFd_, &one, sizeof one);
        // The worker wakes on the eventfd at once; its poll never waits longer than 500 ms, so the
        // 3 s bound holds without abandoning a thread that still uses this object.
        worker_.join();
    }
    // Runs while loop_ is still set, because StopTimeout needs it.
    StopTimeout();
    open_ = false;
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);  // the exclusive mark outlives us when others hold the line
        if (::close(fd_) != 0) sysError_ = errno;
        fd_ = -1;
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
    loop_ = nullptr;
}

// Each pass takes a new write request, polls for input (when the ring has room) and for output
// (while a write is pending), then reads and writes what poll allows. The pass ends when stop_ is
// set.
void CommPort::Worker() {
    std::uint8_t chunk[kReadChunk];
    int writeOffset = 0;
    bool hungUp = false;
    bool hangupReported = false;
    while (!stop_.load()) {
        // Take a new write request before waiting so that a command goes out at once.
        if (writeRequested_.load() && !writePending_.load()) {
            writePending_.store(true);
            writeRequested_.store(false);
            writeOffset = 0;
        }
        bool room = ring_->Free() > 0;
        if (!room) {
            // The flag is set before the ring is checked again, so room freed by a Read just in
            // between is not missed.
            starved_ = true;
            room = ring_->Free() > 0;
            if (room) starved_ = false;
        }
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, 0, 0}};
        if (room && !hungUp) fds[1].events |= POLLIN;
        if (writePending_.load()) fds[1].events |= POLLOUT;
        // With the ring full, or the line hung up and nothing to write, only the eventfd is
        // watched.
        int nfds = fds[1].events ? 2 : 1;
        int r = ::poll(fds, static_cast<nfds_t>(nfds), 500);
        if (r < 0) {
            if (errno == EINTR) continue;
            sysError_ = errno;
            error_ = WaitFailed;
            platform::trace("Thread error\n");
            PostEvent(Error);
            // The pause keeps a persistent poll failure from spinning and flooding the owner with
            // events.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t v;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &v, sizeof v);
        }
        if (stop_.load()) break;
        // While hung up, the device is not polled for input; a quiet 500 ms timeout turns polling
        // back on.
        if (r == 0 && hungUp) {
            // Look again every 500 ms: the peer may come back (a re-plugged cable, a new master).
            hungUp = false;
            continue;
        }
        if (nfds == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            // want is 0 when the ring is full, and then nothing is read.
            std::size_t want = std::min<std::size_t>(kReadChunk, ring_->Free());
            ssize_t n = want ? ::read(fd_, chunk, want) : 0;
            if (n > 0) {
                hangupReported = false;
                ring_->Put(chunk, static_cast<std::size_t>(n));
                if (!outstanding_.exchange(true)) PostEvent(DataAvailable);
            } else if (want && (n == 0 || errno == EIO || (fds[1].revents & (POLLHUP | POLLERR)))) {
                hungUp = true;
                if (!hangupReported) {
                    hangupReported = true;
                    sysError_ = n < 0 ? errno : 0;
                    error_ = ReadAborted;
                    PostEvent(Error);
                }
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                sysError_ = errno;
                error_ = IoFailed;
                PostEvent(Error);
            }
        }
        if (writePending_.load()) {
            // A partial write keeps writeOffset, and the rest goes out on later passes when
            // POLLOUT allows.
            ssize_t n =
                ::write(fd_, writeBuf_ + writeOffset, static_cast<std::size_t>(writeLen_ - writeOffset));
            if (n > 0) writeOffset += static_cast<int>(n);
            if (writeOffset >= writeLen_) {
                writePending_.store(false);
                PostEvent(WriteDone);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                sysError_ = errno;
                // WriteShortError if some bytes went out before the failure, IoFailed if none did.
                error_ = writeOffset > 0 ? WriteShortError : IoFailed;
                writePending_.store(false);
                PostEvent(Error);
            }
        }
    }
    // Set only on the worker's own exit path, after its last use of the device and ring.
    workerDone_ = true;
    if (usb_) platform::trace("USB ThreadDone=True\n");
}

}  // namespace comm
