#pragma once
// USB serial bridges of attached instruments.
//
// An instrument attached by USB shows up as a kernel tty; what tells it apart is the bridge's
// serial-number string. UsbBus lists the bridges with those strings and opens one by location as
// a raw tty. The real bus asks libudev; the fake bus (environment variable LUMATRACE_FAKE_USB
// naming a file of "SERIAL<blank>TTY-PATH" lines) lets tests put a simulated meter behind it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace comm {

struct UsbDevice {
    std::uint32_t location = 0;  // stable for one listing; what OpenByLocation takes
    std::string serialNumber;    // the bridge's serial-number string, possibly empty
    std::string description;     // product text when known
    std::string device;          // the tty path, e.g. /dev/ttyUSB0
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
};

// An open USB device: a raw-mode tty file descriptor, closed on destruction.
class UsbHandle {
public:
    UsbHandle() = default;
    explicit UsbHandle(int fd) : fd_(fd) {}
    ~UsbHandle();
    UsbHandle(UsbHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    UsbHandle& operator=(UsbHandle&& o) noexcept;
    UsbHandle(const UsbHandle&) = delete;
    UsbHandle& operator=(const UsbHandle&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // Hands the descriptor over (the port driver's worker owns it from then on).
    int Release();
    void Close();

private:
    int fd_ = -1;
};

class UsbBus {
public:
    virtual ~UsbBus() = default;

    // Every attached USB serial device, in a stable order. An empty list on failure.
    virtual std::vector<UsbDevice> ListDevices() = 0;

    // Opens the device at `location` as a raw tty (8N1, no flow control, non-blocking) and
    // claims it (ClaimTty). An unopenable device gives a handle that is not open and, when
    // `error` is given, the errno of the failure there (EWOULDBLOCK: another program holds it).
    UsbHandle OpenByLocation(std::uint32_t location, int* error = nullptr);
    // Device information for a location listed last; false when unknown.
    bool GetDeviceInfo(std::uint32_t location, UsbDevice* info);
    // Reads what has arrived, waiting at most 20 ms; 0 when nothing came, -1 on failure.
    static int Read(const UsbHandle& h, std::uint8_t* buf, int max);
    // Writes all bytes (waiting at most 100 ms for the device to take them); false on failure.
    static bool Write(const UsbHandle& h, const std::uint8_t* buf, int len);
    static void Close(UsbHandle& h) { h.Close(); }

protected:
    std::vector<UsbDevice> last_;
};

// libudev listing of /dev/ttyUSB* and /dev/ttyACM* with their USB serial-number strings.
std::unique_ptr<UsbBus> MakeUdevUsbBus();
// Reads "SERIAL PATH" lines from `listFile` at each listing ('#' starts a comment; a serial
// number of "-" stands for an empty one).
std::unique_ptr<UsbBus> MakeFakeUsbBus(std::string listFile);
// The fake bus when LUMATRACE_FAKE_USB is set, otherwise the udev bus.
std::unique_ptr<UsbBus> MakeSystemUsbBus();

// Claims an open tty for this program alone. TIOCEXCL keeps later openers out, except root; an
// advisory flock keeps out every other copy of these programs, root or not. The lock is taken
// first so that a line held by someone else never gets its exclusive mark changed by us.
// Returns 0, or the errno of the failure (EWOULDBLOCK when another program holds the line).
int ClaimTty(int fd);

// A bus that asks `inner` once and answers every later listing with what it said then. For a
// command that runs for a few seconds and asks at each step (the USB indication, then the port
// driver), where a listing walks every tty of the system each time.
std::unique_ptr<UsbBus> MakeListedOnceBus(std::unique_ptr<UsbBus> inner);

// True when the serial number names an instrument for the port driver ("VIREOMAT" or "KORVENT",
// whole and case-sensitive).
bool IsInstrumentSerial(const std::string& serial);

}  // namespace comm
