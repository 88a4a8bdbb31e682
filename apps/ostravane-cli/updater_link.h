#pragma once
// The link as the updater's verbs use it: the updater's settings and --port/--baud decide the
// port, OpenLink opens it, a FlashClient speaks on it, and each exchange runs the event loop
// until the client has a result for the caller.
#include <functional>
#include <memory>
#include <string>

#include "link/open_link.h"
#include "platform/cli.h"
#include "platform/profile.h"
#include "platform/std_event_loop.h"
#include "updater/flash/flash_client.h"

namespace ocli {

enum Exit { kOk = 0, kCannotOpen = 1, kRefused = 2, kLinkFailed = 3, kUsage = 64 };

// The updater's texts for link outcomes.
constexpr const char* kMsgNak = "NAK received from device.";
constexpr const char* kMsgNoResponse =
    "No response from device. Make sure unit is powered on and connected, then press CONNECT to try again.";
constexpr const char* kMsgDriverError = "Error from device communication driver.";
constexpr const char* kMsgUnexpected = "Unexpected response from device.";

class UpdaterLink {
public:
    UpdaterLink();
    ~UpdaterLink();
    UpdaterLink(const UpdaterLink&) = delete;
    UpdaterLink& operator=(const UpdaterLink&) = delete;

    // Reads the updater's settings, applies --port N|auto|PATH and --baud, opens the link and
    // creates the client (its log "vamDebug.txt" in the program folder). Returns kOk, kUsage for
    // a bad option, or kLinkFailed after printing the message.
    int Open(const platform::CliContext& ctx);

    // Runs `send` (one command) and waits for the client's result, past the commands the client
    // sends by itself (FlashWait). Returns FlashNoReply when nothing could be sent.
    int Exchange(const std::function<int(flash::FlashClient&)>& send);

    flash::FlashClient& Client() { return *client_; }

    // The message for a failed exchange (NAK, no reply, driver error, anything unexpected).
    static const char* FailureMessage(int result);
    // Prints "Error: <message>" to stderr.
    static void PrintError(const std::string& text);

private:
    platform::StdEventLoop loop_;
    platform::Profile settings_;
    platform::TargetId target_ = platform::kNoTarget;
    comm::LinkGlobals globals_;
    std::unique_ptr<flash::FlashClient> client_;
    bool answered_ = false;
    int result_ = 0;
};

}  // namespace ocli
