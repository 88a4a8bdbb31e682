// The updater keeping to one meter when several are plugged in (meter_follow.h).
#include "link/comm_port.h"
#include "platform/trace.h"
#include "updater/app/update_session.h"

namespace updater {

void UpdaterSession::ConnectAnew() {
    follow_.ConnectAnew();
    Connect();
}

std::string UpdaterSession::PortDevice() const {
    if (!link_.channel) return {};
    const auto* port = dynamic_cast<const comm::CommPort*>(link_.channel->Port());
    return port ? port->Device() : std::string();
}

bool UpdaterSession::OtherMeterAnswered() {
    // The state stays as it is: the next port's identity answers in its place. When no other port
    // opens, the state's own timer goes on as after a silent meter.
    const std::string device = PortDevice();
    if (device.empty()) return false;  // nothing to leave out: the answer is handled as it is
    if (s_.debug) Note("Another meter answered on " + device + "; looking for " + follow_.Serial() + ".");
    const DialogState state = state_;
    ClosePort();
    state_ = state;
    if (OpenPort() && flash_) flash_->RequestIdentity();
    SetTimer(s_.connectRetryTime);
    return true;
}

}  // namespace updater
