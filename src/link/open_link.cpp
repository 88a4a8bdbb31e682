/*
 * Builds one program's serial link from LinkGlobals, the state kept between calls. Settings come
 * from the profile within fixed ranges. OpenLink installs a port factory once, then creates or
 * reopens a LinkChannel on the chosen port, or on each port in turn while scanning, and in the
 * viewer binds an InstrumentProtocol to it. CloseLink drops both, so the next open starts fresh.
 */
#include "link/open_link.h"

#include <cstdio>
#include <cstdlib>

#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/trace.h"

namespace comm {

LinkSettings ReadViewerLinkSettings(const platform::Profile& p) {
    LinkSettings s;
    // Port may be 0 here, which OpenLink treats as a request to scan.
    s.port = p.GetIntInRange("Communication", "Port", 1, 0, kMaxPortNumber);
    s.baud = static_cast<std::uint32_t>(p.GetIntInRange("Communication", "Baud", 9600, kMinBaud, kMaxBaud));
    s.timeoutMs = p.GetIntInRange("Communication", "Timeout", 4000, kMinTimeoutMs, kMaxWaitMs);
    s.retries = p.GetIntInRange("Communication", "Retries", 3, 0, kMaxRetries);
    s.connectRetryTime = p.GetIntInRange("Updates", "ConnectRetryTime", 1000, kMinTimeoutMs, kMaxWaitMs);
    s.portCloseTime = p.GetIntInRange("Updates", "PortCloseTime", 1000, 0, kMaxWaitMs);
    return s;
}

LinkSettings ReadUpdaterLinkSettings(const platform::Profile& p) {
    LinkSettings s;
    // The updater's port is fixed at 1 and is never read from the profile.
    s.port = 1;
    s.baud = static_cast<std::uint32_t>(p.GetIntInRange("Communication", "Baud", 9600, kMinBaud, kMaxBaud));
    s.timeoutMs = p.GetIntInRange("Communication", "Timeout", 5000, kMinTimeoutMs, kMaxWaitMs);
    s.retries = p.GetIntInRange("Communication", "Retries", 5, 0, kMaxRetries);
    return s;
}

bool WriteLinkPort(platform::Profile& settings, int port) {
    return settings.WriteInt("Communication", "Port", port);
}

int OpenLink(LinkGlobals& g, platform::EventLoop& loop, platform::TargetId owner,
             platform::Prompter* prompter) {
    // With scanning on, the loop increments the port before each open, so a port of 0 makes the
    // first try port 1.
    if (g.port == 0) g.autoScan = true;
    if (!g.portFactory) {
        // Only a ring still at the viewer's size is enlarged for the updater; a size the caller
        // set is kept.
        if (g.portOptions.ringSize == kViewerRingSize && g.flavor == LinkFlavor::Updater)
            g.portOptions.ringSize = kUpdaterRingSize;
        // The options are read at each open, not copied once: a program that learns which
        // bridges to leave out (another meter than the one it follows) changes them between opens.
        g.portFactory = [&options = g.portOptions](platform::EventLoop& loop, platform::TargetId owner,
                                                   unsigned portMessage, int portNumber,
                                                   std::uint32_t baud) -> std::unique_ptr<LinkPort> {
            auto p = std::make_unique<CommPort>();
            p->Open(loop, owner, portMessage, portNumber, baud, options);
            return p;
        };
    }
    // A line the user may not open or that another program holds gets its own message: the general
    // advice (check the cable, cycle power) would send the user the wrong way.
    std::string mendable;
    // Keeps only the first specific failure text, so during a scan the earliest port that gave a
    // reason is the one reported.
    auto noteFailure = [&] {
        if (mendable.empty() && g.channel && g.channel->HasFailed() && g.channel->Port())
            mendable = g.channel->Port()->OpenFailureText();
    };
    for (;;) {
        if (g.autoScan) {
            ++g.port;
            // Wrapping happens only when a scan starts at kMaxPortNumber. A scan starting at 5
            // tries 6 up to the maximum and does not go back to ports 1 through 5 in this call.
            if (g.port > kMaxPortNumber) g.port = 1;
        }
        if (!g.channel) {
            g.channel = std::make_unique<LinkChannel>(loop, g.flavor, g.portFactory);
            g.channel->Create(owner, kChannelMessage, kPortMessage, g.port, g.settings.baud,
                              g.settings.timeoutMs, g.settings.retries);
        } else {
            g.channel->Reopen(g.port, g.settings.baud, g.settings.timeoutMs, g.settings.retries);
        }
        platform::trace("GblOpen %d\n", g.port);
        noteFailure();
        // A fixed port gets exactly one try, whether it succeeds or not.
        if (!g.autoScan || !g.channel->HasFailed()) break;
        if (g.port >= kMaxPortNumber) {
            if (prompter)
                prompter->Show("Error", mendable.empty() ? kMsgNoPorts : mendable.c_str(),
                               platform::Buttons::Ok, platform::Icon::Error);
            // Port 0 makes the next call scan again from port 1.
            g.port = 0;
            g.channel.reset();
            return -1;
        }
        g.channel.reset();
    }
    // Only a fixed port that failed reaches this point. The failed channel is kept, so the next
    // OpenLink reopens it.
    if (g.channel->HasFailed()) {
        if (g.flavor == LinkFlavor::Viewer && prompter)
            prompter->Show("Error", mendable.empty() ? kMsgOpenFailed : mendable.c_str(),
                           platform::Buttons::Ok, platform::Icon::Error);
        return -1;
    }
    if (g.flavor == LinkFlavor::Viewer) {
        // The protocol is rebound rather than rebuilt, because a scan may have replaced the
        // channel object.
        if (!g.protocol)
            g.protocol = std::make_unique<InstrumentProtocol>(g.channel.get());
        else
            g.protocol->Bind(g.channel.get());
    }
    return 0;
}

void CloseLink(LinkGlobals& g) {
    if (g.channel) g.channel->Destroy();
    g.channel.reset();
    g.protocol.reset();
}

bool DetectUsbInstrument(UsbBus& bus) {
    for (const UsbDevice& d : bus.ListDevices()) {
        const std::string& s = d.serialNumber;
        if (s.size() >= 8 && s[0] == 'V' && s[7] == 'T') return true;
    }
    return false;
}

std::string PortChoiceText(int port) {
    if (port <= 0) return "Auto";
    char buf[16];
    // With %2d, 3 gives "Com 3" and 12 gives "Com12".
    std::snprintf(buf, sizeof buf, "Com%2d", port);
    return buf;
}

int PortFromChoiceText(const std::string& text) {
    if (text == "Auto") return 0;
    int n = 0;
    // The space in the format matches any run of blanks, including none, so both "Com 3" and
    // "Com12" read back. Any other text gives 0, the same as Auto.
    if (std::sscanf(text.c_str(), "Com %d", &n) == 1) return n;
    return 0;
}

}  // namespace comm
