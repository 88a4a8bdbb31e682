#pragma once
// The link as the viewer's verbs use it: settings and --port/--baud decide the port, OpenLink
// opens it, and each exchange runs the event loop until the channel has answered.
#include <functional>
#include <memory>
#include <string>

#include "link/open_link.h"
#include "link/usb_bus.h"
#include "platform/cli.h"
#include "platform/profile.h"
#include "platform/std_event_loop.h"

namespace cli {

class CliLink {
public:
    CliLink();
    ~CliLink();
    CliLink(const CliLink&) = delete;
    CliLink& operator=(const CliLink&) = delete;

    // Reads the viewer's link settings from `settings` (which the link keeps) and applies
    // --port N|auto|PATH and --baud, without opening anything. Returns 0, kUsage for a bad option
    // or kRefused for a setting out of its range, after printing why.
    int Configure(const platform::CliContext& ctx, platform::Profile settings);
    // Configure with the settings file of the program folder, then open the link. Returns 0, the
    // code of Configure, or kLinkFailed after printing the message.
    int Open(const platform::CliContext& ctx);
    void Close();

    // Runs `send` (one command), waits for the channel's answer and returns the ResponseCode of
    // InstrumentProtocol::Parse. When `send` fails, returns 50 (no reply).
    int Exchange(const std::function<int(comm::InstrumentProtocol&)>& send);

    // The message for a link failure code (49, 50, 51, 55), or nullptr for any other code.
    static const char* FailureMessage(int responseCode);
    // Prints "Error: <message>" to stderr with line breaks for '\r'.
    static void PrintError(const std::string& text);

    comm::InstrumentProtocol& Protocol() { return *globals_.protocol; }
    comm::LinkChannel& Channel() { return *globals_.channel; }
    comm::LinkGlobals& Globals() { return globals_; }
    // The settings file as the link read it: one object, read once, for the whole command.
    platform::Profile& Settings() { return settings_; }
    platform::StdEventLoop& Loop() { return loop_; }
    // The device the port driver opened ("" when unknown) and whether it is a USB bridge.
    std::string Device() const;
    bool IsUsb() const;

private:
    platform::StdEventLoop loop_;
    platform::Profile settings_;
    // Listed once per command: the USB indication and the port driver ask the same question.
    std::unique_ptr<comm::UsbBus> usb_;
    platform::TargetId target_ = platform::kNoTarget;
    comm::LinkGlobals globals_;
    bool answered_ = false;
    int channelCode_ = 0;
};

}  // namespace cli
