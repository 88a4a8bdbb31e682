/*
 * Finds meters on USB serial bridges: MeterBridges keeps the devices whose serial number
 * IsInstrumentSerial accepts, and ProbeMeters opens a viewer link on each in turn, with its own
 * event loop, and asks for the identity. One MeterOnBridge comes out for each bridge given, in the
 * same order, whether or not a meter answered, and MeterLabel turns it into display text.
 */
#include "link/meter_probe.h"

#include "link/open_link.h"
#include "platform/std_event_loop.h"

namespace comm {

namespace {
// Removes blanks and tabs at both ends; an all-blank string gives an empty one.
std::string Trimmed(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}
}  // namespace

std::vector<UsbDevice> MeterBridges(UsbBus& bus) {
    std::vector<UsbDevice> out;
    for (const UsbDevice& d : bus.ListDevices())
        if (IsInstrumentSerial(d.serialNumber)) out.push_back(d);
    return out;
}

std::vector<MeterOnBridge> ProbeMeters(UsbBus& bus, const std::vector<UsbDevice>& bridges, int timeoutMs,
                                       int retries) {
    std::vector<MeterOnBridge> out;
    for (const UsbDevice& d : bridges) {
        MeterOnBridge m;
        m.bridge = d;
        platform::StdEventLoop loop;
        LinkGlobals g;
        g.flavor = LinkFlavor::Viewer;
        g.port = 1;
        g.settings.timeoutMs = timeoutMs;
        g.settings.retries = retries;
        g.portOptions.usb = &bus;
        g.portOptions.usbDevice = d.device;
        // Should the bridge not open as a USB device, port 1 is that same device as a plain
        // line, never some other serial port.
        g.portOptions.map.fixedPort = 1;
        g.portOptions.map.fixedDevice = d.device;
        bool answered = false;
        int code = 0;
        // The target forwards port events to the channel and keeps the code of the channel's first
        // report; answered ends RunUntil.
        platform::TargetId target = loop.AddTarget([&](const platform::LoopMessage& msg) {
            if (msg.id == kPortMessage) {
                if (g.channel) g.channel->OnPortEvent(static_cast<int>(msg.wParam));
            } else if (msg.id == kChannelMessage) {
                answered = true;
                code = static_cast<int>(msg.wParam);
            }
        });
        if (OpenLink(g, loop, target, nullptr) == 0 && g.protocol && g.protocol->RequestIdentity() >= 0) {
            // The wait covers every resend plus a margin: with 4000 ms and 3 retries it is 4000 *
            // 5 + 1000 = 21000 ms.
            loop.RunUntil([&] { return answered; }, timeoutMs * (retries + 2) + 1000);
            if (answered && g.protocol->Parse(code) == RespIdentity) {
                m.answered = true;
                m.model = Trimmed(g.protocol->Id().modelName);
                m.serial = Trimmed(g.protocol->Id().serialNumber);
            }
        }
        CloseLink(g);
        // Messages still queued are handled while the target exists, before its handler and the
        // locals it captures go away.
        loop.ProcessPending();
        loop.RemoveTarget(target);
        out.push_back(std::move(m));
    }
    return out;
}

std::string MeterLabel(const MeterOnBridge& m) {
    // Without an answer the label names only the device.
    if (!m.answered) return "unknown meter on " + m.bridge.device;
    return m.serial + " (" + m.model + ") on " + m.bridge.device;
}

}  // namespace comm
