#pragma once
// The meter an update is for, followed by its own serial number. A meter drops off the bus when it
// switches between its boot and main program and comes back, often under another device name;
// every meter's bridge carries the same word, so with two meters plugged in only the identity
// answer says which one a reopened port leads to.
#include <string>
#include <vector>

#include "link/comm_port.h"

namespace updater {

class MeterFollow {
public:
    // Follows the meter with this serial number. `chosen`: the user named it (kept across a new
    // Connect); otherwise it is the meter that answered first and a new Connect lets it go.
    void Follow(const std::string& serial, bool chosen);
    // A new Connect by the user: a meter not chosen is no longer followed.
    void ConnectAnew();
    const std::string& Serial() const { return serial_; }
    bool Chosen() const { return chosen_; }

    // An identity came on `device` with serial number `serial`. True when it is the meter
    // followed, when none is followed yet, or when the answer carries no serial number (a boot
    // program may not report one: that says nothing against the meter). Otherwise false, and the
    // device is left out of the next opens.
    bool Accept(const std::string& device, const std::string& serial);
    // The devices known to lead to other meters, for the port options.
    void Apply(comm::PortOptions& options) const;
    // Nothing else could be opened: the devices left out are asked again next time (a meter may
    // have been unplugged and ours come back on its old name).
    bool ForgetOthers();

private:
    std::string serial_;
    bool chosen_ = false;
    std::vector<std::string> others_;
};

}  // namespace updater
