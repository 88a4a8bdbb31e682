/*
 * Wraps the link for the command-line verbs. Configure reads the viewer's link settings into the
 * shared LinkGlobals and applies --port and --baud. Open hands those globals, the event loop and
 * the loop target set up in the constructor to OpenLink. Exchange sends one command, then runs the
 * loop until the target's handler marks the channel as answered. Messages the link raises go to
 * stderr through a prompter that returns each message's default answer.
 */
#include "cli_link.h"

#include <cstdio>
#include <cstdlib>

#include "cli_common.h"
#include "platform/prompter.h"

namespace cli {

namespace {
// Nobody can answer a message box on the command line, so each message is printed as an error and
// OpenLink gets the default answer for its buttons.
class LinkPrompter : public platform::Prompter {
public:
    using Prompter::Show;
    platform::Answer Show(const platform::Message& m) override {
        CliLink::PrintError(m.text);
        return platform::DefaultAnswer(m.buttons);
    }
};
}  // namespace

CliLink::CliLink() {
    // The handler runs inside the loop. Port messages reach the channel only while one exists. A
    // channel message sets answered_, which ends the wait in Exchange, and leaves wParam as the
    // code that Parse reads afterwards.
    target_ = loop_.AddTarget([this](const platform::LoopMessage& m) {
        if (m.id == comm::kPortMessage) {
            if (globals_.channel) globals_.channel->OnPortEvent(static_cast<int>(m.wParam));
        } else if (m.id == comm::kChannelMessage) {
            answered_ = true;
            channelCode_ = static_cast<int>(m.wParam);
        }
    });
}

CliLink::~CliLink() {
    // Close runs first because its ProcessPending may still deliver messages to this target; the
    // target is removed only after that.
    Close();
    loop_.RemoveTarget(target_);
}

void CliLink::PrintError(const std::string& text) {
    std::string t = platform::TerminalSafe(text, true);
    for (char& c : t)
        if (c == '\r') c = '\n';
    std::fprintf(stderr, "Error: %s\n", t.c_str());
}

const char* CliLink::FailureMessage(int code) {
    switch (code) {
        case comm::RespNakLimit: return comm::kMsgNak;
        case comm::RespNoReply: return comm::kMsgNoResponse;
        case comm::RespChecksumLimit: return comm::kMsgDriverError;
        case comm::RespUnexpected: return comm::kMsgUnexpected;
        default: return nullptr;
    }
}

int CliLink::Configure(const platform::CliContext& ctx, platform::Profile settings) {
    // The link keeps its own Profile for the whole command. Earlier problems are cleared so that
    // ReportSettingProblems sees only those found by ReadViewerLinkSettings.
    settings_ = std::move(settings);
    settings_.ClearProblems();
    globals_.flavor = comm::LinkFlavor::Viewer;
    globals_.settings = comm::ReadViewerLinkSettings(settings_);
    if (int rc = ReportSettingProblems(ctx, settings_); rc != kOk) return rc;
    globals_.port = globals_.settings.port;
    globals_.portOptions.ringSize = comm::kViewerRingSize;
    std::string port = ctx.global.Get("port", "");
    if (!port.empty()) {
        // "auto", "Auto" or "0" sets port 0. A word containing '/' is a device path bound to fixed
        // port 1, so "/dev/ttyUSB0" gives port 1. Anything else must be a whole decimal number
        // from 1 to kMaxPortNumber: "3" gives 3, while "3x" stops strtol at 'x' and is refused.
        if (port == "auto" || port == "Auto" || port == "0") {
            globals_.port = 0;
        } else if (port.find('/') != std::string::npos) {
            globals_.port = 1;
            globals_.portOptions.map.fixedPort = 1;
            globals_.portOptions.map.fixedDevice = port;
        } else {
            char* end = nullptr;
            long n = std::strtol(port.c_str(), &end, 10);
            if (*end != '\0' || n < 1 || n > comm::kMaxPortNumber) {
                std::fprintf(stderr, "%s: --port takes 1..40, auto or a device path\n", ctx.program.c_str());
                return kUsage;
            }
            globals_.port = static_cast<int>(n);
        }
    }
    std::string baud = ctx.global.Get("baud", "");
    if (!baud.empty()) {
        char* end = nullptr;
        unsigned long b = std::strtoul(baud.c_str(), &end, 10);
        if (*end != '\0' || b == 0) {
            std::fprintf(stderr, "%s: --baud takes a positive number\n", ctx.program.c_str());
            return kUsage;
        }
        globals_.settings.baud = static_cast<std::uint32_t>(b);
    }
    // The port map reads settings through this pointer, which is why it points at the member
    // settings_ and not at the argument that was moved from.
    globals_.portOptions.map.settings = &settings_;
    usb_ = comm::MakeListedOnceBus(comm::MakeSystemUsbBus());
    globals_.portOptions.usb = usb_.get();
    return kOk;
}

int CliLink::Open(const platform::CliContext& ctx) {
    if (int rc = Configure(ctx, ViewerSettings(ctx)); rc != kOk) return rc;
    LinkPrompter prompter;
    if (comm::OpenLink(globals_, loop_, target_, &prompter) != 0) return kLinkFailed;
    return kOk;
}

void CliLink::Close() {
    comm::CloseLink(globals_);
    loop_.ProcessPending();
}

int CliLink::Exchange(const std::function<int(comm::InstrumentProtocol&)>& send) {
    if (!globals_.protocol || !globals_.channel) return comm::RespNoReply;
    // answered_ is cleared before sending so that an answer left over from an earlier exchange
    // cannot end this wait.
    answered_ = false;
    if (send(*globals_.protocol) < 0) return comm::RespNoReply;
    // The channel reports by itself once its retries are used up; the bound only guards against
    // a port that never delivers its time-out.
    const int bound = globals_.settings.timeoutMs * (globals_.settings.retries + 2) + 2000;
    // For example, with timeoutMs 1000 and retries 3 the loop gives up after 1000 × 5 + 2000 =
    // 7000 ms, and the exchange counts as no reply.
    if (!loop_.RunUntil([this] { return answered_; }, bound)) return comm::RespNoReply;
    return globals_.protocol->Parse(channelCode_);
}

std::string CliLink::Device() const {
    if (!globals_.channel) return {};
    // Only a CommPort knows its device, so any other kind of port gives an empty string here, and
    // false in IsUsb.
    auto* p = dynamic_cast<comm::CommPort*>(globals_.channel->Port());
    return p ? p->Device() : std::string();
}

bool CliLink::IsUsb() const {
    if (!globals_.channel) return false;
    auto* p = dynamic_cast<comm::CommPort*>(globals_.channel->Port());
    return p && p->IsUsb();
}

}  // namespace cli
