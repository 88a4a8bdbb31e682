#pragma once
// Which meter sits on which USB bridge. All bridges carry the same serial-number word, so only
// the meter's own identity answer tells two meters apart: each bridge is opened on a short link
// of its own and asked once.
#include <cstdint>
#include <string>
#include <vector>

#include "link/usb_bus.h"

namespace comm {

struct MeterOnBridge {
    UsbDevice bridge;
    bool answered = false;  // false: no identity came (busy, asleep, not a meter)
    std::string model;      // blanks at the ends removed
    std::string serial;     // the meter's own serial number, blanks at the ends removed
};

// The meter bridges `bus` lists, in its order.
std::vector<UsbDevice> MeterBridges(UsbBus& bus);

// Asks the meter on each bridge for its identity (one try of `timeoutMs`, at most `retries`
// repeats). Runs its own event loop on the calling thread: for command lines and for the moment
// before a program opens its own link.
std::vector<MeterOnBridge> ProbeMeters(UsbBus& bus, const std::vector<UsbDevice>& bridges,
                                       int timeoutMs = 1500, int retries = 1);

// "SERIAL (MODEL) on DEVICE", or "unknown meter on DEVICE" for one that did not answer: how a
// meter is named to the user when several are plugged in.
std::string MeterLabel(const MeterOnBridge& m);

}  // namespace comm
