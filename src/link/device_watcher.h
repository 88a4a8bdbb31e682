#pragma once
// Arrival and removal of the meter's USB serial bridges.
//
// Every meter's bridge carries the same serial-number word, so the watcher only says "a bridge of
// the meter's kind arrived at /dev/ttyUSB1" or "the one at /dev/ttyUSB0 left"; which meter it is
// the programs learn from its identity answer. The watcher reads a DeviceMonitor: the kernel's
// device events through libudev, a fake bus file watched with inotify (LUMATRACE_FAKE_USB, where
// the simulated meter enters and leaves itself) or, in tests, events handed over by hand.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/usb_bus.h"

namespace comm {

struct DeviceEvent {
    enum class Action { Added, Removed };
    Action action = Action::Added;
    UsbDevice device;  // on a removal only the device node is sure to be known
};

// A source of device events. Fd() becomes readable when Receive() has something; Receive() never
// blocks. One thread at a time.
class DeviceMonitor {
public:
    virtual ~DeviceMonitor() = default;
    // -1 when the monitor could not be set up (the programs then work as without hot-plug).
    virtual int Fd() const = 0;
    virtual std::optional<DeviceEvent> Receive() = 0;
    // The bridges present when watching starts, so a meter already plugged in counts as present.
    virtual std::vector<UsbDevice> Present() = 0;
};

// libudev's monitor of the "tty" subsystem ("udev" events, i.e. after the device node exists).
std::unique_ptr<DeviceMonitor> MakeUdevDeviceMonitor();
// Watches a fake bus file ("SERIAL PATH" lines, as MakeFakeUsbBus reads) and reports the lines
// that come and go as arrivals and removals.
std::unique_ptr<DeviceMonitor> MakeFakeListMonitor(std::string listFile);
// The fake list monitor when LUMATRACE_FAKE_USB is set, else the udev monitor.
std::unique_ptr<DeviceMonitor> MakeSystemDeviceMonitor();

// Events handed over by a test from any thread.
class ManualDeviceMonitor : public DeviceMonitor {
public:
    ManualDeviceMonitor();
    ~ManualDeviceMonitor() override;
    ManualDeviceMonitor(const ManualDeviceMonitor&) = delete;
    ManualDeviceMonitor& operator=(const ManualDeviceMonitor&) = delete;

    int Fd() const override { return fd_; }
    std::optional<DeviceEvent> Receive() override;
    std::vector<UsbDevice> Present() override { return present_; }

    void SetPresent(std::vector<UsbDevice> present) { present_ = std::move(present); }
    void Push(DeviceEvent e);
    void Add(const std::string& node, const std::string& serial);
    void Remove(const std::string& node);

private:
    int fd_ = -1;
    std::mutex mutex_;
    std::vector<DeviceEvent> queue_;
    std::vector<UsbDevice> present_;
};

// Keeps the set of meter bridges present and tells of each change once. Other USB serial devices
// (a GPS mouse, a modem) never show up here, and an event repeated by the system (a "change", a
// second "add") is no second arrival.
class DeviceWatcher {
public:
    using Listener = std::function<void(const UsbDevice&)>;

    explicit DeviceWatcher(std::unique_ptr<DeviceMonitor> monitor);

    // Takes the present bridges (no arrival is reported for them).
    void Start();
    // The descriptor to wait on (poll, QSocketNotifier); -1 when there is nothing to watch.
    int Fd() const { return monitor_ ? monitor_->Fd() : -1; }
    // Reads every waiting event and calls the listeners; returns how many changes were told.
    int Pump();
    // Waits at most `ms` (negative: without end) for the descriptor, then pumps. False when
    // nothing can be waited on.
    bool WaitAndPump(int ms);

    void OnArrived(Listener l) { arrived_ = std::move(l); }
    void OnLeft(Listener l) { left_ = std::move(l); }

    // The meter bridges present now, by device node.
    std::vector<UsbDevice> Present() const;
    bool IsPresent(const std::string& node) const { return present_.count(node) > 0; }

private:
    std::unique_ptr<DeviceMonitor> monitor_;
    std::map<std::string, UsbDevice> present_;
    Listener arrived_, left_;
};

}  // namespace comm
