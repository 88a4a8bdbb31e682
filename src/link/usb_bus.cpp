/*
 * Finds USB serial bridges and opens them as raw ttys. A listing comes from libudev, loaded on
 * first use, or from a text file named by an environment variable. The listing is stored in last_,
 * and OpenByLocation and GetDeviceInfo look locations up there, so ListDevices must run first.
 * UsbHandle owns the descriptor and closes it unless Release hands it on. Read and Write wait only
 * briefly. ListedOnceBus wraps another bus and answers every listing with its first one.
 */
#include "link/usb_bus.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/shared_library.h"

namespace comm {

UsbHandle::~UsbHandle() {
    Close();
}

// Without the self-check, a self-move would close the descriptor and then keep the now-invalid
// number.
UsbHandle& UsbHandle::operator=(UsbHandle&& o) noexcept {
    if (this != &o) {
        Close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

// After Release the handle is not open, so its destructor leaves the descriptor alone.
int UsbHandle::Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void UsbHandle::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Looks only in the most recent listing. Before any ListDevices call, every location is unknown.
bool UsbBus::GetDeviceInfo(std::uint32_t location, UsbDevice* info) {
    for (const auto& d : last_) {
        if (d.location == location) {
            *info = d;
            return true;
        }
    }
    return false;
}

int ClaimTty(int fd) {
    // EINTR is reported as EWOULDBLOCK, so the caller treats it like a line another program holds.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EINTR ? EWOULDBLOCK : errno;
    // ENOTTY is tolerated, so a device that is not a terminal is still claimed by the lock alone.
    if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) return errno;
    return 0;
}

UsbHandle UsbBus::OpenByLocation(std::uint32_t location, int* error) {
    if (error) *error = 0;
    UsbDevice d;
    if (!GetDeviceInfo(location, &d)) {
        if (error) *error = ENODEV;
        return {};
    }
    // O_NONBLOCK keeps open from waiting on modem lines; O_NOCTTY keeps the device from becoming
    // this process's controlling terminal.
    int fd = ::open(d.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return {};
    }
    // The handle owns the descriptor from here on, so each early return below closes it, and the
    // flock goes with it.
    UsbHandle h(fd);
    if (int claim = ClaimTty(fd); claim != 0) {
        if (error) *error = claim;
        return {};
    }
    termios t{};
    // A line we claimed but cannot configure is released again for the next opener.
    auto unusable = [&]() -> UsbHandle {
        if (error) *error = errno;
        ::ioctl(fd, TIOCNXCL);
        return {};
    };
    if (::tcgetattr(fd, &t) != 0) return unusable();
    ::cfmakeraw(&t);
    // CLOCAL ignores modem control lines and CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    // cfmakeraw already sets eight data bits; clearing these flags gives one stop bit, no parity
    // and no hardware flow control.
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return unusable();
    return h;
}

int UsbBus::Read(const UsbHandle& h, std::uint8_t* buf, int max) {
    if (!h.IsOpen()) return -1;
    pollfd p{h.Fd(), POLLIN, 0};
    int r = ::poll(&p, 1, 20);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0) return 0;
    // Each call reads at most 256 bytes even when max is larger, and a negative max reads nothing.
    ssize_t n = ::read(h.Fd(), buf, static_cast<size_t>(std::clamp(max, 0, 256)));
    // EAGAIN after poll reported data counts as nothing arrived, not as a failure.
    if (n < 0) return errno == EAGAIN ? 0 : -1;
    return static_cast<int>(n);
}

bool UsbBus::Write(const UsbHandle& h, const std::uint8_t* buf, int len) {
    if (!h.IsOpen()) return false;
    int done = 0;
    while (done < len) {
        ssize_t n = ::write(h.Fd(), buf + done, static_cast<size_t>(len - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{h.Fd(), POLLOUT, 0};
        // The 100 ms limit applies to each stall: a device that keeps taking bytes can make the
        // whole write last longer.
        if (::poll(&p, 1, 100) <= 0) return false;
    }
    return true;
}

bool IsInstrumentSerial(const std::string& serial) {
    return serial == "VIREOMAT" || serial == "KORVENT";
}

namespace {

// libudev is loaded when a listing first needs it, not when the program starts: the command
// lines mostly read and write files and never list a USB bus. Loaded once, never unloaded; when
// it cannot be loaded the bus lists nothing (the serial ports stay usable).
struct UdevApi {
    udev* (*new_)() = nullptr;
    udev* (*unref)(udev*) = nullptr;
    udev_enumerate* (*enumerate_new)(udev*) = nullptr;
    int (*enumerate_add_match_subsystem)(udev_enumerate*, const char*) = nullptr;
    int (*enumerate_scan_devices)(udev_enumerate*) = nullptr;
    udev_list_entry* (*enumerate_get_list_entry)(udev_enumerate*) = nullptr;
    udev_enumerate* (*enumerate_unref)(udev_enumerate*) = nullptr;
    udev_list_entry* (*list_entry_get_next)(udev_list_entry*) = nullptr;
    const char* (*list_entry_get_name)(udev_list_entry*) = nullptr;
    udev_device* (*device_new_from_syspath)(udev*, const char*) = nullptr;
    const char* (*device_get_devnode)(udev_device*) = nullptr;
    udev_device* (*device_get_parent_with_subsystem_devtype)(udev_device*, const char*,
                                                             const char*) = nullptr;
    const char* (*device_get_sysattr_value)(udev_device*, const char*) = nullptr;
    udev_device* (*device_unref)(udev_device*) = nullptr;
    // True only when the library opened and every function was found. A partial load leaves it
    // false, so no pointer is ever used.
    bool ok = false;

    UdevApi() {
        void* lib = platform::OpenLibrary("libudev.so.1");
        using platform::LoadFunction;
        ok = lib && LoadFunction(lib, new_, "udev_new") && LoadFunction(lib, unref, "udev_unref") &&
             LoadFunction(lib, enumerate_new, "udev_enumerate_new") &&
             LoadFunction(lib, enumerate_add_match_subsystem, "udev_enumerate_add_match_subsystem") &&
             LoadFunction(lib, enumerate_scan_devices, "udev_enumerate_scan_devices") &&
             LoadFunction(lib, enumerate_get_list_entry, "udev_enumerate_get_list_entry") &&
             LoadFunction(lib, enumerate_unref, "udev_enumerate_unref") &&
             LoadFunction(lib, list_entry_get_next, "udev_list_entry_get_next") &&
             LoadFunction(lib, list_entry_get_name, "udev_list_entry_get_name") &&
             LoadFunction(lib, device_new_from_syspath, "udev_device_new_from_syspath") &&
             LoadFunction(lib, device_get_devnode, "udev_device_get_devnode") &&
             LoadFunction(lib, device_get_parent_with_subsystem_devtype,
                          "udev_device_get_parent_with_subsystem_devtype") &&
             LoadFunction(lib, device_get_sysattr_value, "udev_device_get_sysattr_value") &&
             LoadFunction(lib, device_unref, "udev_device_unref");
    }
    UdevApi(const UdevApi&) = delete;
    UdevApi& operator=(const UdevApi&) = delete;
};

const UdevApi* Udev() {
    static const UdevApi api;
    // The static is built on the first call only. If loading failed, every later call returns
    // nullptr without trying again.
    return api.ok ? &api : nullptr;
}

class UdevUsbBus : public UsbBus {
public:
    std::vector<UsbDevice> ListDevices() override {
        // Cleared first, so a failed listing leaves GetDeviceInfo with nothing to find.
        last_.clear();
        const UdevApi* api = Udev();
        if (!api) return last_;
        udev* u = api->new_();
        if (!u) return last_;
        udev_enumerate* e = api->enumerate_new(u);
        if (e) {
            api->enumerate_add_match_subsystem(e, "tty");
            api->enumerate_scan_devices(e);
            for (udev_list_entry* le = api->enumerate_get_list_entry(e); le;
                 le = api->list_entry_get_next(le)) {
                udev_device* dev = api->device_new_from_syspath(u, api->list_entry_get_name(le));
                if (!dev) continue;
                const char* node = api->device_get_devnode(dev);
                // The serial, product and id attributes are read from the parent USB device; ttys
                // without such a parent are skipped.
                udev_device* usbdev = api->device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device");
                if (node && usbdev) {
                    UsbDevice d;
                    d.device = node;
                    auto attr = [&](const char* name) { return api->device_get_sysattr_value(usbdev, name); };
                    if (const char* s = attr("serial")) d.serialNumber = s;
                    if (const char* s = attr("product")) d.description = s;
                    // The id attributes are hex text, so "0403" becomes 0x0403.
                    if (const char* s = attr("idVendor"))
                        d.vendor = static_cast<std::uint16_t>(std::strtoul(s, nullptr, 16));
                    if (const char* s = attr("idProduct"))
                        d.product = static_cast<std::uint16_t>(std::strtoul(s, nullptr, 16));
                    last_.push_back(std::move(d));
                }
                api->device_unref(dev);  // also releases the parent, which it owns
            }
            api->enumerate_unref(e);
        }
        api->unref(u);
        // Sorting by path makes the order independent of udev's enumeration. As text,
        // "/dev/ttyUSB10" sorts before "/dev/ttyUSB2".
        std::sort(last_.begin(), last_.end(),
                  [](const UsbDevice& a, const UsbDevice& b) { return a.device < b.device; });
        // Locations are positions 1..n in the sorted list, so 0 is never listed and a bridge's
        // location shifts when another path sorts before it.
        for (std::size_t i = 0; i < last_.size(); ++i) last_[i].location = static_cast<std::uint32_t>(i + 1);
        return last_;
    }
};

class FakeUsbBus : public UsbBus {
public:
    explicit FakeUsbBus(std::string file) : file_(std::move(file)) {}
    std::vector<UsbDevice> ListDevices() override {
        last_.clear();
        // The file is read again at each listing; a missing file gives an empty list.
        std::ifstream in(file_);
        std::string line;
        while (std::getline(in, line)) {
            auto hash = line.find('#');
            if (hash != std::string::npos) line.resize(hash);
            std::istringstream ss(line);
            std::string serial, path;
            // Lines with fewer than two fields are skipped, and extra fields are ignored.
            if (!(ss >> serial >> path)) continue;
            UsbDevice d;
            d.serialNumber = serial == "-" ? "" : serial;
            d.device = path;
            d.description = "simulated USB serial";
            // Every entry gets the same vendor and product numbers.
            d.vendor = 0x0403;
            d.product = 0x6001;
            // Locations follow file order, starting at 1, without sorting.
            d.location = static_cast<std::uint32_t>(last_.size() + 1);
            last_.push_back(std::move(d));
        }
        return last_;
    }

private:
    std::string file_;
};

class ListedOnceBus : public UsbBus {
public:
    explicit ListedOnceBus(std::unique_ptr<UsbBus> inner) : inner_(std::move(inner)) {}
    std::vector<UsbDevice> ListDevices() override {
        if (!listed_) {
            // The copy goes into this wrapper's own last_, so GetDeviceInfo and OpenByLocation on
            // the wrapper see it. An empty first answer is kept too.
            last_ = inner_->ListDevices();
            listed_ = true;
        }
        return last_;
    }

private:
    std::unique_ptr<UsbBus> inner_;
    bool listed_ = false;
};

}  // namespace

std::unique_ptr<UsbBus> MakeListedOnceBus(std::unique_ptr<UsbBus> inner) {
    return std::make_unique<ListedOnceBus>(std::move(inner));
}

std::unique_ptr<UsbBus> MakeUdevUsbBus() {
    return std::make_unique<UdevUsbBus>();
}
std::unique_ptr<UsbBus> MakeFakeUsbBus(std::string listFile) {
    return std::make_unique<FakeUsbBus>(std::move(listFile));
}

std::unique_ptr<UsbBus> MakeSystemUsbBus() {
    const char* fake = std::getenv("LUMATRACE_FAKE_USB");
    // An empty value counts as unset and selects the udev bus.
    if (fake && *fake) return MakeFakeUsbBus(fake);
    return MakeUdevUsbBus();
}

}  // namespace comm
