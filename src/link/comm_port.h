#pragma once
// The port driver: one open connection to an instrument (a USB bridge or a numbered serial
// port), a worker thread that fills a receive ring and performs writes, and one-shot response
// time-outs. The worker never calls program logic: it posts the owner's port message with a
// LinkEvent in wParam (lParam 0); the owner reads the ring on its own thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/receive_ring.h"
#include "link/usb_bus.h"
#include "platform/event_loop.h"

namespace platform {
class Profile;
}

namespace comm {

enum LinkEvent { WriteDone = 0, DataAvailable = 1, Timeout = 2, Error = 3 };

enum PortError {
    NoPortError = 0,
    CommStateFailed = 3,     // the device is missing or is not a terminal / cannot be configured
    PortNumberInvalid = 4,   // port number outside 1..40; port 1 used instead
    EventCreateFailed = 5,   // eventfd could not be created
    WaitFailed = 6,          // poll() of the worker failed
    ThreadCreateFailed = 7,  // the worker could not be started
    ReadStartFailed = 8,     // (kept for its number; a Linux read has no separate start)
    IoFailed = 9,            // a read or write failed
    ReadAborted = 10,        // the device hung up (cable pulled, peer closed)
    WriteShort = 11,         // write took fewer bytes, no system error
    WriteShortError = 12,    // write took fewer bytes, with a system error
    WriteAborted = 13,       // the write was cut off by closing
    PermissionDenied = 14,   // the user may not open the device (not in its group)
    PortInUse = 15,          // another program holds the device
};

// What the user is told when a device cannot be opened for one of the reasons that the user can
// mend: "Permission denied on DEVICE (add yourself to the group GROUP)" for EACCES/EPERM and
// "Port DEVICE is in use" for EBUSY/EWOULDBLOCK. Empty for any other errno. `group` is the
// device's group; empty means "dialout", the group of serial lines on Debian.
std::string PortOpenFailureText(int err, const std::string& device, const std::string& group);

// The modem control lines of a numbered serial port. Linux raises DTR and RTS on every open,
// while the meter's serial settings want both off; the system's control lowers them with
// TIOCMBIC. Tests put a recorder here to see which opens lower them.
class ModemLines {
public:
    virtual ~ModemLines() = default;
    // Lowers DTR and RTS on an open tty; false when the device has no modem lines (a pty).
    virtual bool LowerDtrRts(int fd, const std::string& device) = 0;
};
ModemLines& SystemModemLines();

// Message ids of the two programs' link windows.
constexpr unsigned kPortMessage = 0x465;
constexpr unsigned kChannelMessage = 0x466;
constexpr int kMaxPortNumber = 40;
constexpr int kWriteBufferSize = 2048;
constexpr int kReadChunk = 256;
constexpr std::size_t kViewerRingSize = 4096;
constexpr std::size_t kUpdaterRingSize = 2048;

// The standard rate a requested rate is rounded up to (above 115200: 9600).
std::uint32_t ChooseBaud(std::uint32_t requested);

// Port numbers 1..40 to devices: settings key "Ports"/"Com<n>" first, then an explicit device
// given by the caller, then the n-th present serial device in the order /dev/ttyUSB*,
// /dev/ttyACM*, /dev/ttyS* (numeric order within each).
struct PortMap {
    const platform::Profile* settings = nullptr;
    // A device for one port number that beats the settings (the command line's --port PATH).
    int fixedPort = 0;
    std::string fixedDevice;

    std::string DeviceForPort(int port) const;
    // The present serial devices in port order.
    static std::vector<std::string> PresentSerialDevices();
};

// What differs between the viewer, the updater and the tests when a port opens.
struct PortOptions {
    std::size_t ringSize = kViewerRingSize;
    PortMap map;
    // The bus searched for an instrument first; nullptr asks MakeSystemUsbBus() at each open.
    UsbBus* usb = nullptr;
    // False skips the USB search (tests of the serial path).
    bool searchUsb = true;
    // Set, only the bridge at this device node is taken: all meters' bridges carry the same
    // serial-number word, so a program that follows one meter of several names its node.
    std::string usbDevice;
    // Bridges not to take (meters found to be another one than the meter followed).
    std::vector<std::string> usbSkip;
    // Lowers DTR and RTS after a numbered serial port opens; nullptr: SystemModemLines(). The USB
    // bridge keeps the lines as the kernel sets them.
    ModemLines* modemLines = nullptr;
};

// What the link channel needs from a port; CommPort is the real one, tests use fakes.
class LinkPort {
public:
    virtual ~LinkPort() = default;
    virtual bool HasError() const = 0;
    virtual int Write(const std::uint8_t* bytes, int length) = 0;
    virtual int Read(std::uint8_t* dest, int maximum) = 0;
    virtual void StartTimeout(int ms) = 0;
    virtual void StopTimeout() = 0;
    virtual void Close() = 0;
    // After a failed open: the message for a cause the user can mend (no permission, held by
    // another program), or empty when the general advice applies.
    virtual std::string OpenFailureText() const { return {}; }
};

class CommPort : public LinkPort {
public:
    CommPort();
    ~CommPort() override;
    CommPort(const CommPort&) = delete;
    CommPort& operator=(const CommPort&) = delete;

    // Opens on the loop thread. Never fails loudly: check HasError() afterwards.
    void Open(platform::EventLoop& loop, platform::TargetId owner, unsigned messageId, int portNumber,
              std::uint32_t baud, const PortOptions& options = {});
    bool HasError() const override;
    int ErrorCode() const { return error_.load(); }
    // The last system error (errno) recorded with an error code.
    int SystemError() const { return sysError_.load(); }

    // A length of 0 or less takes the bytes as a NUL-terminated string; cut to 2048 bytes.
    // Returns the length accepted, 0 when a write is still pending (the request is dropped).
    int Write(const std::uint8_t* bytes, int length) override;
    // Moves up to `maximum` buffered bytes; posts DataAvailable again when some remain.
    int Read(std::uint8_t* dest, int maximum) override;
    void StartTimeout(int ms) override;
    void StopTimeout() override;
    // Stops the worker (waiting at most 3000 ms), stops the time-out, closes the device.
    void Close() override;
    std::string OpenFailureText() const override { return failureText_; }

    int PortNumber() const { return port_; }
    bool IsUsb() const { return usb_; }
    const std::string& Device() const { return device_; }
    const std::string& UsbSerial() const { return usbSerial_; }
    std::uint32_t BaudSet() const { return baudSet_; }
    const ReceiveRing* Ring() const { return ring_.get(); }

private:
    struct Shared;
    void Worker();
    void PostEvent(LinkEvent e);
    bool ConfigureTty(int fd, std::uint32_t baud);
    // Records a failed open of `device` with errno `err`: the error code, the user's message
    // for causes the user can mend, and its trace line.
    void OpenFailed(const std::string& device, int err);

    platform::EventLoop* loop_ = nullptr;
    platform::TargetId owner_ = platform::kNoTarget;
    unsigned messageId_ = 0;
    int port_ = 1;
    std::uint32_t baudRequested_ = 0;
    std::uint32_t baudSet_ = 0;
    bool usb_ = false;
    bool open_ = false;
    std::string device_;
    std::string usbSerial_;
    std::string failureText_;

    std::atomic<int> error_{0};
    std::atomic<int> sysError_{0};
    std::atomic<bool> outstanding_{false};
    std::atomic<bool> starved_{false};  // the worker waits for room in the ring

    int fd_ = -1;
    int wakeFd_ = -1;  // eventfd: write request, stop, room in the ring
    std::unique_ptr<ReceiveRing> ring_;
    std::uint8_t writeBuf_[kWriteBufferSize] = {};
    int writeLen_ = 0;
    std::atomic<bool> writeRequested_{false};
    std::atomic<bool> writePending_{false};
    std::atomic<bool> stop_{false};
    std::thread worker_;
    std::atomic<bool> workerDone_{false};
};

}  // namespace comm
