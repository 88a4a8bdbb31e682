/*
 * Decides which plugged-in meter an updater session may connect to. With fewer than two meter
 * bridges on the USB bus, it only hands any --serial to the session. With several, it probes each
 * bridge for its serial number and then either refuses with a list or tells the session to follow
 * the meter named. CliSession::Connect calls it before the session starts.
 */
#include "meter_choice.h"

#include <cstdio>

#include "link/meter_probe.h"
#include "platform/cli.h"

namespace ocli {

int ChooseMeter(const std::string& program, const std::string& serial, updater::UpdaterSession& session) {
    auto bus = comm::MakeSystemUsbBus();
    const std::vector<comm::UsbDevice> bridges = comm::MeterBridges(*bus);
    // No bridge at all also ends here with 0.
    if (bridges.size() < 2) {
        // One meter or a serial cable: the identity answer decides whether it is the one named.
        if (!serial.empty()) session.FollowMeter(serial);
        return 0;
    }
    std::fprintf(stderr, "asking the %zu meters plugged in for their serial numbers\n", bridges.size());
    const std::vector<comm::MeterOnBridge> meters = comm::ProbeMeters(*bus, bridges);
    auto list = [&] {
        for (const comm::MeterOnBridge& m : meters)
            std::fprintf(stderr, "  %s\n", platform::TerminalSafe(comm::MeterLabel(m)).c_str());
    };
    // Several meters and no --serial end in 2, so no meter is chosen by accident.
    if (serial.empty()) {
        std::fprintf(stderr, "%s: %zu meters are plugged in; choose one with --serial N:\n", program.c_str(),
                     meters.size());
        list();
        return 2;
    }
    for (const comm::MeterOnBridge& m : meters) {
        // Only a meter that answered the probe can match; one that did not answer is listed but is
        // never chosen.
        if (m.answered && m.serial == serial) {
            session.FollowMeter(serial);
            return 0;
        }
    }
    std::fprintf(stderr, "%s: no meter with serial number %s is plugged in; the meters are:\n",
                 program.c_str(), platform::TerminalSafe(serial).c_str());
    list();
    return 3;
}

}  // namespace ocli
