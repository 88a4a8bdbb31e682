// The transfer dialog following the meter's cable: connecting when a meter is plugged in, and
// ending cleanly when the connected one is pulled out.
#include "link/comm_port.h"
#include "platform/trace.h"
#include "viewer/transfer/transfer_session.h"

namespace transfer {

bool TransferSession::Connected() const {
    return link_.channel && Protocol() && !c_.model.empty();
}

void TransferSession::MeterArrived(const std::string& device) {
    platform::trace("Meter arrived at %s\n", device.c_str());
    if (!autoConnect_ || Connected() || Busy()) return;
    // Connecting may ask the user something; that waits until the watcher's report is handled.
    loop_.Defer(target_, [this] {
        if (!Connected() && !Busy()) Connect();
    });
}

void TransferSession::MeterLeft(const std::string& device) {
    platform::trace("Meter left %s\n", device.c_str());
    if (!link_.channel) return;
    const auto* port = dynamic_cast<const comm::CommPort*>(link_.channel->Port());
    if (!port || port->Device() != device) return;  // another meter, or a serial cable
    const bool busy = Busy();
    const bool writing =
        (state_ >= DownloadCreating && state_ <= DownloadClosing) || state_ == DownloadRestarting;
    // The session is put straight first: the message below is modal, and what arrives while it
    // is shown must find no half-closed link. The port chooser follows the bus again.
    CloseConnection();
    state_ = Ready;
    queue_.clear();
    queuePos_ = 0;
    restarting_ = false;
    c_.model.clear();
    c_.serial.clear();
    c_.version.clear();
    c_.instrument.clear();
    c_.transferSelected = c_.transferAll = c_.erase = c_.download = false;
    c_.progressPos = 0;
    c_.records.clear();
    if (busy)
        c_.activity = writing ? "The meter was unplugged while " + curName_ + " was written to it"
                              : "The meter was unplugged; " + curName_ + " was not saved";
    Changed(kChangedIdentity | kChangedButtons | kChangedInstrumentList | kChangedProgress | kChangedStatus);
    if (busy) LinkMessage(comm::kMsgNoResponse);
    SetStatus(kNotConnected);
}

}  // namespace transfer
