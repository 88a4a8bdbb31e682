// ostravane-cli identify: opens the link and prints what the updater reads from the identity.
#include <cstdio>
#include <string>

#include "platform/cli.h"
#include "updater_link.h"

namespace {

std::string Trim(const std::string& s) {
    // Only spaces are stripped, at both ends; an empty or all-space field becomes empty, e.g. "
    // V1.2 " gives "V1.2".
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {"help"});
    // The verb takes no positionals; any stray word or parsing error prints the usage and exits
    // with kUsage, while --help exits with kOk.
    if (args.Has("help") || !args.Positional().empty() || !args.Error().empty()) {
        std::fprintf(stderr, "usage: %s [--home DIR] [--port N|auto|PATH] [--baud N] identify\n",
                     ctx.program.c_str());
        return args.Has("help") ? ocli::kOk : ocli::kUsage;
    }
    ocli::UpdaterLink link;
    // Open prints its own errors, so its exit code is passed on unchanged.
    if (const int rc = link.Open(ctx); rc != ocli::kOk) return rc;
    const int r = link.Exchange([](flash::FlashClient& c) { return c.RequestIdentity(); });
    // Only FlashIdentity means the identity arrived; other codes become the matching error text.
    if (r != flash::FlashIdentity) {
        ocli::UpdaterLink::PrintError(ocli::UpdaterLink::FailureMessage(r));
        return ocli::kLinkFailed;
    }
    const flash::FlashClient& c = link.Client();
    const flash::InstrumentIdentity& id = c.Identity();
    // Each field is trimmed first and then made terminal-safe, since it comes from the device.
    std::printf("model: %s\n", platform::TerminalSafe(Trim(id.model)).c_str());
    std::printf("mode: %s\n", platform::TerminalSafe(Trim(id.mode)).c_str());
    std::printf("version: %s\n", platform::TerminalSafe(Trim(id.version)).c_str());
    std::printf("serial: %s\n", platform::TerminalSafe(Trim(id.serial)).c_str());
    std::printf("hardware: %s\n", platform::TerminalSafe(Trim(id.hardware)).c_str());
    // The hardware version prints with two decimals and the module mask as an unsigned decimal.
    std::printf("hardware version: %.2f\n", static_cast<double>(c.HardwareVersion()));
    std::printf("module mask: %u\n", static_cast<unsigned>(c.ModuleMask()));
    return ocli::kOk;
}

platform::CliVerb reg{"identify", "identify",
                      "Open the link and print the instrument's model, mode, version, serial and hardware.",
                      &Run};

}  // namespace
