/*
 * Keeps the serial number of the meter an update is for, and the device names whose identity
 * answers carried a different serial. Follow and ConnectAnew set or reset the target, and Accept
 * judges each identity. Apply hands the collected names to the port options, and ForgetOthers
 * empties them.
 */
#include "updater/app/meter_follow.h"

#include <algorithm>

#include "platform/trace.h"

namespace updater {

namespace {
std::string Trimmed(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}
}  // namespace

void MeterFollow::Follow(const std::string& serial, bool chosen) {
    serial_ = Trimmed(serial);
    chosen_ = chosen && !serial_.empty();
    others_.clear();
}

void MeterFollow::ConnectAnew() {
    if (!chosen_) serial_.clear();
    others_.clear();
}

bool MeterFollow::Accept(const std::string& device, const std::string& serial) {
    const std::string s = Trimmed(serial);
    // The first non-empty serial seen is adopted as the meter to follow.
    if (serial_.empty()) {
        if (!s.empty()) serial_ = s;
        return true;
    }
    if (s.empty() || s == serial_) return true;
    platform::trace("Meter %s on %s is not the meter %s\n", s.c_str(), device.c_str(), serial_.c_str());
    // Each device name is listed once.
    if (!device.empty() && std::find(others_.begin(), others_.end(), device) == others_.end())
        others_.push_back(device);
    return false;
}

void MeterFollow::Apply(comm::PortOptions& options) const {
    options.usbSkip = others_;
}

bool MeterFollow::ForgetOthers() {
    const bool had = !others_.empty();
    others_.clear();
    return had;
}

}  // namespace updater
