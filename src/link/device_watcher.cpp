/*
 * Turns device events from one of three sources into a set of meter bridges keyed by device node,
 * and calls a listener once for each arrival or removal. Every source offers a descriptor that
 * becomes readable when Receive has something, and a Receive that never blocks. The sources are a
 * queue fed by hand behind an eventfd, a list file that is re-read and diffed when inotify reports
 * it changed, and libudev's netlink monitor of the tty subsystem, whose functions are loaded from
 * the shared library on first use. DeviceWatcher takes the bridges already present in Start. Each
 * Pump then drains Receive until it returns nothing, filters by serial word, and updates its map
 * before telling the listener.
 */
#include "link/device_watcher.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/shared_library.h"
#include "platform/trace.h"

namespace comm {

// ---------------------------------------------------------------------------------------------
// Hand-fed monitor

ManualDeviceMonitor::ManualDeviceMonitor() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ManualDeviceMonitor::~ManualDeviceMonitor() {
    // The constructor's eventfd call leaves -1 when it fails, and only a real descriptor is
    // closed.
    if (fd_ >= 0) ::close(fd_);
}

// The event is queued under the lock before the counter is raised, so a reader woken by the
// descriptor finds it. The write adds 1 to the eventfd counter, and its result is ignored.
void ManualDeviceMonitor::Push(DeviceEvent e) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(e));
    }
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(fd_, &one, sizeof one);
}

// Builds an arrival with only node, serial and vendor set; the action keeps its Added default.
void ManualDeviceMonitor::Add(const std::string& node, const std::string& serial) {
    DeviceEvent e;
    e.device.device = node;
    e.device.serialNumber = serial;
    e.device.vendor = 0x0403;
    Push(std::move(e));
}

// A removal carries only the node, which is all DeviceWatcher::Pump looks up for a removal.
void ManualDeviceMonitor::Remove(const std::string& node) {
    DeviceEvent e;
    e.action = DeviceEvent::Action::Removed;
    e.device.device = node;
    Push(std::move(e));
}

std::optional<DeviceEvent> ManualDeviceMonitor::Receive() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The eventfd counter is reset by this read only once the queue is found empty, so the
    // descriptor stays readable while events remain. Being non-blocking, a read with the counter
    // already at zero just fails and is ignored.
    if (queue_.empty()) {
        std::uint64_t n;
        [[maybe_unused]] ssize_t r = ::read(fd_, &n, sizeof n);
        return std::nullopt;
    }
    DeviceEvent e = std::move(queue_.front());
    // Events leave in the order Push queued them.
    queue_.erase(queue_.begin());
    return e;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Fake bus file

class FakeListMonitor : public DeviceMonitor {
public:
    explicit FakeListMonitor(std::string file) : file_(std::move(file)) {
        // The folder is watched, not the file: writers replace the file by renaming a new one
        // over it, and a watch on the old file would see nothing after the first replacement.
        auto slash = file_.rfind('/');
        // "bus.txt" gives folder "." and name "bus.txt". "/bus.txt" gives "/" and "bus.txt".
        // "/tmp/x/bus.txt" gives "/tmp/x" and "bus.txt".
        folder_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : file_.substr(0, slash));
        name_ = slash == std::string::npos ? file_ : file_.substr(slash + 1);
        // If inotify cannot be set up or the folder cannot be watched, fd_ stays -1. Fd() then
        // reports no descriptor and Receive never reads, but Present still returns the list read
        // below.
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && ::inotify_add_watch(fd_, folder_.c_str(),
                                            IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_CREATE) < 0) {
            platform::trace("cannot watch %s: %s\n", folder_.c_str(), std::strerror(errno));
            ::close(fd_);
            fd_ = -1;
        }
        // The first listing becomes the baseline, so devices already listed come from Present and
        // are not reported as arrivals.
        last_ = MakeFakeUsbBus(file_)->ListDevices();
    }
    ~FakeListMonitor() override {
        if (fd_ >= 0) ::close(fd_);
    }
    FakeListMonitor(const FakeListMonitor&) = delete;
    FakeListMonitor& operator=(const FakeListMonitor&) = delete;

    int Fd() const override { return fd_; }
    std::vector<UsbDevice> Present() override { return last_; }

    // The file is re-read only after earlier changes have been handed out, and only when a
    // notification names it. A diff can yield several events, which are returned one per call.
    std::optional<DeviceEvent> Receive() override {
        if (pending_.empty() && DrainNotifications()) Diff();
        if (pending_.empty()) return std::nullopt;
        DeviceEvent e = std::move(pending_.front());
        pending_.erase(pending_.begin());
        return e;
    }

private:
    // True when the file itself was among the notifications read.
    bool DrainNotifications() {
        bool ours = false;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            // The descriptor is non-blocking, so the loop reads until read reports nothing more or
            // fails, consuming every queued notification even when none names the file.
            ssize_t n = fd_ >= 0 ? ::read(fd_, buf, sizeof buf) : -1;
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
                // Each record is a fixed header followed by len name bytes. The name is
                // NUL-padded, so comparing it as a C string matches the bare file name. Events on
                // the folder itself carry no name and are skipped.
                if (ev->len > 0 && name_ == ev->name) ours = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
        return ours;
    }

    // Devices match on node and serial together. If ttyUSB0 with serial A becomes ttyUSB0 with
    // serial B, Removed(ttyUSB0, A) is queued before Added(ttyUSB0, B), so Pump has freed the node
    // when it checks the arrival.
    void Diff() {
        auto now = MakeFakeUsbBus(file_)->ListDevices();
        auto has = [](const std::vector<UsbDevice>& in, const UsbDevice& d) {
            for (const auto& x : in)
                if (x.device == d.device && x.serialNumber == d.serialNumber) return true;
            return false;
        };
        for (const auto& d : last_)
            if (!has(now, d)) pending_.push_back({DeviceEvent::Action::Removed, d});
        for (const auto& d : now)
            if (!has(last_, d)) pending_.push_back({DeviceEvent::Action::Added, d});
        // The new listing becomes both the baseline for the next diff and what Present returns.
        last_ = std::move(now);
    }

    std::string file_, folder_, name_;
    int fd_ = -1;
    std::vector<UsbDevice> last_;
    std::vector<DeviceEvent> pending_;
};

// ---------------------------------------------------------------------------------------------
// libudev monitor, loaded as the USB listing loads it: when first needed.

struct UdevMonitorApi {
    udev* (*new_)() = nullptr;
    udev* (*unref)(udev*) = nullptr;
    udev_monitor* (*monitor_new_from_netlink)(udev*, const char*) = nullptr;
    int (*monitor_filter_add_match_subsystem_devtype)(udev_monitor*, const char*, const char*) = nullptr;
    int (*monitor_enable_receiving)(udev_monitor*) = nullptr;
    int (*monitor_get_fd)(udev_monitor*) = nullptr;
    udev_device* (*monitor_receive_device)(udev_monitor*) = nullptr;
    udev_monitor* (*monitor_unref)(udev_monitor*) = nullptr;
    const char* (*device_get_action)(udev_device*) = nullptr;
    const char* (*device_get_devnode)(udev_device*) = nullptr;
    const char* (*device_get_property_value)(udev_device*, const char*) = nullptr;
    udev_device* (*device_get_parent_with_subsystem_devtype)(udev_device*, const char*,
                                                             const char*) = nullptr;
    const char* (*device_get_sysattr_value)(udev_device*, const char*) = nullptr;
    udev_device* (*device_unref)(udev_device*) = nullptr;
    // Set only when the library opened and every function pointer above resolved, so users check
    // ok once instead of each pointer.
    bool ok = false;

    UdevMonitorApi() {
        // The && chain stops at the first missing symbol, and the pointers after it stay null; ok
        // is then false.
        void* lib = platform::OpenLibrary("libudev.so.1");
        using platform::LoadFunction;
        ok = lib && LoadFunction(lib, new_, "udev_new") && LoadFunction(lib, unref, "udev_unref") &&
             LoadFunction(lib, monitor_new_from_netlink, "udev_monitor_new_from_netlink") &&
             LoadFunction(lib, monitor_filter_add_match_subsystem_devtype,
                          "udev_monitor_filter_add_match_subsystem_devtype") &&
             LoadFunction(lib, monitor_enable_receiving, "udev_monitor_enable_receiving") &&
             LoadFunction(lib, monitor_get_fd, "udev_monitor_get_fd") &&
             LoadFunction(lib, monitor_receive_device, "udev_monitor_receive_device") &&
             LoadFunction(lib, monitor_unref, "udev_monitor_unref") &&
             LoadFunction(lib, device_get_action, "udev_device_get_action") &&
             LoadFunction(lib, device_get_devnode, "udev_device_get_devnode") &&
             LoadFunction(lib, device_get_property_value, "udev_device_get_property_value") &&
             LoadFunction(lib, device_get_parent_with_subsystem_devtype,
                          "udev_device_get_parent_with_subsystem_devtype") &&
             LoadFunction(lib, device_get_sysattr_value, "udev_device_get_sysattr_value") &&
             LoadFunction(lib, device_unref, "udev_device_unref");
    }
    UdevMonitorApi(const UdevMonitorApi&) = delete;
    UdevMonitorApi& operator=(const UdevMonitorApi&) = delete;
};

const UdevMonitorApi* MonitorApi() {
    // Built once, on the first call, and shared by every monitor; C++ runs a function-local
    // static's initialisation only once, even when threads race. A failed load is not retried, so
    // every later call also gets null.
    static const UdevMonitorApi api;
    return api.ok ? &api : nullptr;
}

class UdevDeviceMonitor : public DeviceMonitor {
public:
    UdevDeviceMonitor() : api_(MonitorApi()) {
        if (!api_) return;
        // Each step runs only if the one before succeeded, and fd_ is set only at the very end, so
        // any failure leaves it at -1 and prints the trace. The filter keeps tty-subsystem events
        // of any devtype.
        udev_ = api_->new_();
        if (udev_) monitor_ = api_->monitor_new_from_netlink(udev_, "udev");
        if (monitor_ && api_->monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) >= 0 &&
            api_->monitor_enable_receiving(monitor_) >= 0)
            fd_ = api_->monitor_get_fd(monitor_);
        if (fd_ < 0) platform::trace("USB device monitor unavailable\n");
    }
    ~UdevDeviceMonitor() override {
        // monitor_ and udev_ are non-null only when api_ was available, so api_ is never used here
        // when null.
        if (monitor_) api_->monitor_unref(monitor_);
        if (udev_) api_->unref(udev_);
    }
    UdevDeviceMonitor(const UdevDeviceMonitor&) = delete;
    UdevDeviceMonitor& operator=(const UdevDeviceMonitor&) = delete;

    int Fd() const override { return fd_; }
    // The present devices come from a fresh USB listing, not from the monitor's socket.
    std::vector<UsbDevice> Present() override { return MakeUdevUsbBus()->ListDevices(); }

    std::optional<DeviceEvent> Receive() override {
        if (fd_ < 0) return std::nullopt;
        // The socket is non-blocking: null means nothing (more) is waiting.
        while (udev_device* dev = api_->monitor_receive_device(monitor_)) {
            // Events that translate to nothing are dropped and the loop moves to the next one. A
            // call returns at most one event and leaves the rest waiting on the socket.
            std::optional<DeviceEvent> e = Translate(dev);
            // The translated event holds std::string copies of the texts, so the device can be
            // released before it is returned.
            api_->device_unref(dev);
            if (e) return e;
        }
        return std::nullopt;
    }

private:
    std::optional<DeviceEvent> Translate(udev_device* dev) {
        const char* action = api_->device_get_action(dev);
        const char* node = api_->device_get_devnode(dev);
        // Events without an action or a device node are ignored.
        if (!action || !node) return std::nullopt;
        DeviceEvent e;
        e.device.device = node;
        // A removal needs only the node, since the USB parent's attributes may already be gone.
        if (std::strcmp(action, "remove") == 0) {
            e.action = DeviceEvent::Action::Removed;
            return e;
        }
        // Actions other than add and remove, such as change, give no event.
        if (std::strcmp(action, "add") != 0) return std::nullopt;
        // The USB device's own attributes, as the listing reads them; the properties of the
        // udev database serve when the parent is already gone again.
        if (udev_device* usb = api_->device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device")) {
            // libudev ties the parent to dev, so releasing dev in Receive also covers it.
            auto attr = [&](const char* name) { return api_->device_get_sysattr_value(usb, name); };
            if (const char* s = attr("serial")) e.device.serialNumber = s;
            if (const char* s = attr("product")) e.device.description = s;
            // Vendor and product are hexadecimal text: "00ff" gives 255, and text with no hex
            // digits gives 0 from strtoul.
            if (const char* s = attr("idVendor"))
                e.device.vendor = static_cast<std::uint16_t>(std::strtoul(s, nullptr, 16));
            if (const char* s = attr("idProduct"))
                e.device.product = static_cast<std::uint16_t>(std::strtoul(s, nullptr, 16));
        } else if (const char* s = api_->device_get_property_value(dev, "ID_SERIAL_SHORT")) {
            e.device.serialNumber = s;
        } else {
            return std::nullopt;  // no USB device behind it: a serial port or a virtual terminal
        }
        return e;
    }

    // api_ is null when libudev could not be loaded, and then every other member keeps its null or
    // -1 default.
    const UdevMonitorApi* api_ = nullptr;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<DeviceMonitor> MakeUdevDeviceMonitor() {
    return std::make_unique<UdevDeviceMonitor>();
}

std::unique_ptr<DeviceMonitor> MakeFakeListMonitor(std::string listFile) {
    return std::make_unique<FakeListMonitor>(std::move(listFile));
}

std::unique_ptr<DeviceMonitor> MakeSystemDeviceMonitor() {
    const char* fake = std::getenv("LUMATRACE_FAKE_USB");
    // An empty LUMATRACE_FAKE_USB counts as unset.
    if (fake && *fake) return MakeFakeListMonitor(fake);
    return MakeUdevDeviceMonitor();
}

// ---------------------------------------------------------------------------------------------
// Watcher

DeviceWatcher::DeviceWatcher(std::unique_ptr<DeviceMonitor> monitor) : monitor_(std::move(monitor)) {}

// Clearing first makes a second Start replace the set instead of adding to it; without a monitor
// the set stays empty. Only bridges whose serial passes IsInstrumentSerial are kept, and no
// arrival listener is called for them.
void DeviceWatcher::Start() {
    present_.clear();
    if (!monitor_) return;
    for (const UsbDevice& d : monitor_->Present())
        if (IsInstrumentSerial(d.serialNumber)) present_[d.device] = d;
}

int DeviceWatcher::Pump() {
    if (!monitor_) return 0;
    int told = 0;
    while (std::optional<DeviceEvent> e = monitor_->Receive()) {
        const std::string& node = e->device.device;
        if (e->action == DeviceEvent::Action::Removed) {
            auto it = present_.find(node);
            // A removal for a node never recorded, such as another USB serial device or one
            // already removed, is not told.
            if (it == present_.end()) continue;
            // Copied before erase, because erasing invalidates it and the listener still needs the
            // device.
            UsbDevice gone = it->second;
            present_.erase(it);
            ++told;
            // The map changes before the listener runs, so IsPresent and Present already show the
            // new state inside the callback.
            if (left_) left_(gone);
            continue;
        }
        // A repeated add for a node already present, or a device whose serial fails
        // IsInstrumentSerial, is skipped. Each node is therefore told as arriving once until it is
        // removed.
        if (!IsInstrumentSerial(e->device.serialNumber) || present_.count(node)) continue;
        present_[node] = e->device;
        ++told;
        if (arrived_) arrived_(e->device);
    }
    return told;
}

bool DeviceWatcher::WaitAndPump(int ms) {
    if (Fd() < 0) return false;
    pollfd p{Fd(), POLLIN, 0};
    // A negative ms becomes -1, which makes poll wait without limit; 0 only checks.
    int r = ::poll(&p, 1, ms < 0 ? -1 : ms);
    // An interrupted wait is not a failure: it returns true without pumping, as a timeout (r == 0)
    // does.
    if (r < 0 && errno != EINTR) return false;
    if (r > 0) Pump();
    return true;
}

// Ordered by device node text, as the map keeps it.
std::vector<UsbDevice> DeviceWatcher::Present() const {
    std::vector<UsbDevice> out;
    for (const auto& [node, d] : present_) out.push_back(d);
    return out;
}

}  // namespace comm
