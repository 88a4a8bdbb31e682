/*
 * Connects a command-line verb to the updater's link. The constructor registers one event-loop
 * target that passes port messages to the channel and channel messages to the flash client. Open
 * sets up and opens the port and then creates that client, and Exchange sends one command and runs
 * the loop until the target records a final result. The answered_ and result_ fields are the state
 * shared between the target callback and Exchange. Open must succeed before Client is called,
 * since Client dereferences the client without checking.
 */
#include "updater_link.h"

#include <cstdio>
#include <cstdlib>

#include "platform/app_folders.h"

namespace ocli {

UpdaterLink::UpdaterLink() {
    // The callback runs from loop_ for each message aimed at target_; a channel message is ignored
    // until Open has created client_.
    target_ = loop_.AddTarget([this](const platform::LoopMessage& m) {
        if (m.id == comm::kPortMessage) {
            if (globals_.channel) globals_.channel->OnPortEvent(static_cast<int>(m.wParam));
        } else if (m.id == comm::kChannelMessage && client_) {
            const int r = client_->Parse(static_cast<int>(m.wParam));
            // FlashWait means the client chained another command by itself, so the exchange keeps
            // waiting; any other code ends it and is kept for Exchange.
            if (r != flash::FlashWait) {
                answered_ = true;
                result_ = r;
            }
        }
    });
}

UpdaterLink::~UpdaterLink() {
    // The client, built on the channel, is dropped before CloseLink; pending loop messages are
    // then processed while target_ is still registered, and only after that is the target removed.
    client_.reset();
    comm::CloseLink(globals_);
    loop_.ProcessPending();
    loop_.RemoveTarget(target_);
}

void UpdaterLink::PrintError(const std::string& text) {
    std::string t = text;
    // Carriage returns in the text become newlines, so multi-line texts print on separate lines.
    for (char& c : t)
        if (c == '\r') c = '\n';
    std::fprintf(stderr, "Error: %s\n", t.c_str());
}

const char* UpdaterLink::FailureMessage(int result) {
    // Only these three outcomes have their own text; every other code, FlashWait included, falls
    // back to the unexpected-response text.
    switch (result) {
        case flash::FlashNak: return kMsgNak;
        case flash::FlashNoReply: return kMsgNoResponse;
        case flash::FlashDeviceError: return kMsgDriverError;
        default: return kMsgUnexpected;
    }
}

int UpdaterLink::Open(const platform::CliContext& ctx) {
    // ResolveAppFolders is given the --home option and the environment variable name; the settings
    // file it names is loaded into settings_.
    const platform::AppFolders folders = platform::ResolveAppFolders(
        "ostravane", "Ostravane.ini", ctx.global.Get("home", ""), "OSTRAVANE_HOME");
    settings_ = platform::Profile(folders.settingsFile);
    globals_.flavor = comm::LinkFlavor::Updater;
    globals_.settings = comm::ReadUpdaterLinkSettings(settings_);
    // The port defaults to 1 and must lie in 0..kMaxPortNumber, with 0 meaning the automatic
    // choice, as --port auto sets below.
    globals_.port = settings_.GetIntInRange("Communication", "Port", 1, 0, comm::kMaxPortNumber);
    for (const std::string& p : settings_.Problems())
        std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), p.c_str());
    // Any problem in the settings file refuses the run, after all of them have been printed and
    // before any option is looked at.
    if (!settings_.Problems().empty()) return kRefused;
    globals_.portOptions.ringSize = comm::kUpdaterRingSize;
    const std::string port = ctx.global.Get("port", "");
    if (!port.empty()) {
        // --port overrides the file: auto or 0 selects port 0, a value with a slash is a device
        // path mapped as fixed port 1, and anything else must be a whole number, e.g. "7" sets
        // port 7 while "7x" is a usage error.
        if (port == "auto" || port == "Auto" || port == "0") {
            globals_.port = 0;
        } else if (port.find('/') != std::string::npos) {
            globals_.port = 1;
            globals_.portOptions.map.fixedPort = 1;
            globals_.portOptions.map.fixedDevice = port;
        } else {
            char* end = nullptr;
            const long n = std::strtol(port.c_str(), &end, 10);
            if (*end != '\0' || n < 1 || n > comm::kMaxPortNumber) {
                std::fprintf(stderr, "%s: --port takes 1..40, auto or a device path\n", ctx.program.c_str());
                return kUsage;
            }
            globals_.port = static_cast<int>(n);
        }
    }
    const std::string baud = ctx.global.Get("baud", "");
    if (!baud.empty()) {
        char* end = nullptr;
        const unsigned long b = std::strtoul(baud.c_str(), &end, 10);
        // Zero and trailing text are refused; an accepted value replaces the baud read from the
        // settings.
        if (*end != '\0' || b == 0) {
            std::fprintf(stderr, "%s: --baud takes a positive number\n", ctx.program.c_str());
            return kUsage;
        }
        globals_.settings.baud = static_cast<std::uint32_t>(b);
    }
    // The port map reads the profile through this pointer, so settings_ must outlive the link.
    globals_.portOptions.map.settings = &settings_;
    // On failure no client is created, so later Exchange calls return FlashNoReply.
    if (comm::OpenLink(globals_, loop_, target_, nullptr) != 0) {
        PrintError(comm::kMsgCannotCommunicate);
        return kLinkFailed;
    }
    // The link log lives with the program's other files; without a writable folder there is none.
    std::string log;
    if (platform::MakeFolders(folders.programFolder))
        log = platform::JoinPath(folders.programFolder, "vamDebug.txt");
    // An empty log path is passed when the program folder cannot be made.
    client_ = std::make_unique<flash::FlashClient>(*globals_.channel, globals_.settings.timeoutMs,
                                                   globals_.settings.retries, log);
    return kOk;
}

int UpdaterLink::Exchange(const std::function<int(flash::FlashClient&)>& send) {
    if (!client_) return flash::FlashNoReply;
    answered_ = false;
    // answered_ is cleared before sending, so a result left from an earlier exchange cannot end
    // this wait.
    if (send(*client_) != flash::kSent) return flash::FlashNoReply;
    // The channel reports by itself once its retries are used up; the bound only guards against a
    // port that never delivers its time-out, and grows with the commands the client chains.
    const int bound = globals_.settings.timeoutMs * 5 * (globals_.settings.retries + 2) + 2000;
    // If the bound passes without a final result, the exchange counts as no reply, whatever the
    // client is still doing.
    if (!loop_.RunUntil([this] { return answered_; }, bound)) return flash::FlashNoReply;
    return result_;
}

}  // namespace ocli
