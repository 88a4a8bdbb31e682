#pragma once
// Opening and closing the link: the port choice (a fixed port number or an automatic scan), the
// link channel on it and, in the viewer, the instrument protocol; the link settings of both
// programs; and the viewer's detection of a USB instrument.
#include <cstdint>
#include <memory>
#include <string>

#include "link/comm_port.h"
#include "link/instrument_protocol.h"
#include "link/link_channel.h"
#include "platform/event_loop.h"

namespace platform {
class Profile;
class Prompter;
}  // namespace platform

namespace comm {

struct LinkSettings {
    int port = 1;  // "Communication"/"Port": 1..40, 0 = automatic scan (viewer only)
    std::uint32_t baud = 9600;
    int timeoutMs = 4000;
    int retries = 3;
    int connectRetryTime = 1000;  // "Updates"/"ConnectRetryTime" (viewer)
    int portCloseTime = 1000;     // "Updates"/"PortCloseTime" (viewer)
};

// The ranges the link settings are read within (a value outside is refused, the default used and
// the refusal kept in the profile's Problems()): a wait that can never end or a rate no line has
// is no setting. Milliseconds for the waits.
constexpr int kMinBaud = 50;
constexpr int kMaxBaud = 4000000;
constexpr int kMinTimeoutMs = 10;
constexpr int kMaxWaitMs = 120000;
constexpr int kMaxRetries = 20;

// Viewer: "Communication" Port 1 (0..40), Baud 9600, Timeout 4000, Retries 3; "Updates"
// ConnectRetryTime 1000, PortCloseTime 1000 (0 and up).
LinkSettings ReadViewerLinkSettings(const platform::Profile& settings);
// Updater: "Communication" Baud 9600, Timeout 5000, Retries 5 (its port is its own business).
LinkSettings ReadUpdaterLinkSettings(const platform::Profile& settings);
// Writes "Communication"/"Port".
bool WriteLinkPort(platform::Profile& settings, int port);

constexpr const char* kMsgNoPorts =
    "No available ports or no connected instruments found.  Check connections or try setting com port to "
    "auto.";
constexpr const char* kMsgOpenFailed =
    "Error opening port, device not connected, or device turned off.\rTry the following:\r1) Check "
    "connections\r2) Set the com port to auto\r3) Unplug then reconnect the USB cable\r4) Cycle power on the "
    "unit\rThen press CONNECT to try again.";
constexpr const char* kMsgCannotCommunicate =
    "Cannot communicate with device.  Check connections or try setting com port to auto.";
constexpr const char* kMsgNak = "NAK received from instrument.";
constexpr const char* kMsgNoResponse =
    "No response from instrument. Make sure unit is powered on and connected, then press CONNECT to try "
    "again.";
constexpr const char* kMsgDriverError = "Error from instrument communication driver.";
constexpr const char* kMsgUnexpected = "Unexpected response from instrument.";

// The link globals of one program.
struct LinkGlobals {
    LinkFlavor flavor = LinkFlavor::Viewer;
    int port = 1;
    bool autoScan = false;
    LinkSettings settings;
    PortOptions portOptions;  // ring size, port map, USB bus
    PortFactory portFactory;  // empty: CommPorts opened with portOptions as they are at each open
    std::unique_ptr<LinkChannel> channel;
    std::unique_ptr<InstrumentProtocol> protocol;  // viewer only
};

// Opens the link for `owner` (channel message 0x466, port message 0x465). Returns 0, or -1 after
// telling the user through `prompter` (the updater passes nullptr: no message for a fixed port).
int OpenLink(LinkGlobals& g, platform::EventLoop& loop, platform::TargetId owner,
             platform::Prompter* prompter);
void CloseLink(LinkGlobals& g);

// True when an attached USB bridge looks like a Vireomatic instrument (first character 'V',
// eighth 'T'); the transfer dialog then shows "USBCommunication" and disables its port chooser.
bool DetectUsbInstrument(UsbBus& bus);

// The chooser's texts: "Auto", "Com 1".."Com 9", "Com10".."Com12"; and back (0 for "Auto").
std::string PortChoiceText(int port);
int PortFromChoiceText(const std::string& text);

}  // namespace comm
