// ostravane-cli header SECTOR LENGTH: reads the identification block of the component at SECTOR
// (its text in a model description: "Lm0", "S08M3", "HM0") that spans LENGTH sectors.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cli.h"
#include "updater_link.h"

namespace {

int Run(const platform::CliContext& ctx) {
    // Only --help is a flag; ArgumentProblem checks the two positionals SECTOR and LENGTH.
    platform::CliArgs args(ctx.words, {"help"});
    const char* usage = "usage: %s [--home DIR] [--port N|auto|PATH] [--baud N] header SECTOR LENGTH\n";
    const std::string problem = platform::ArgumentProblem(args, {"SECTOR", "LENGTH"});
    if (args.Has("help") || !problem.empty()) {
        if (!problem.empty()) platform::PrintProblem(ctx, problem);
        std::fprintf(stderr, usage, ctx.program.c_str());
        return args.Has("help") ? ocli::kOk : ocli::kUsage;
    }
    const std::string sector = args.Positional()[0];
    char* end = nullptr;
    const long length = std::strtol(args.Positional()[1].c_str(), &end, 10);
    // LENGTH must be a whole number of sectors from 1 to 65535; e.g. "4" passes, while "0" or "4k"
    // is a usage error.
    if (*end != '\0' || length < 1 || length > 0xFFFF) {
        std::fprintf(stderr, "%s: LENGTH is a number of sectors from 1\n", ctx.program.c_str());
        return ocli::kUsage;
    }
    const flash::SectorSpec spec = flash::ParseSectorSpec(sector);
    const flash::HeaderRead header = flash::Traits(spec.family).header;
    // The component is refused before the link opens in four cases: its family reads no header,
    // its sector did not parse, it names a module kind, or its header address is 0. That address
    // is taken at the last sector, firstSector + length - 1, e.g. 3 for sector 0 spanning 4.
    if (header == flash::HeaderRead::None || spec.firstSector < 0 || flash::ModuleOfKind(spec.memKind) >= 0 ||
        (header == flash::HeaderRead::AtHeader &&
         flash::HeaderAddress(spec.family, spec.memKind, spec.firstSector + static_cast<int>(length) - 1) ==
             0)) {
        std::fprintf(stderr, "%s: the component at \"%s\" has no header to read\n", ctx.program.c_str(),
                     sector.c_str());
        return ocli::kRefused;
    }
    ocli::UpdaterLink link;
    // Open prints its own errors, so its code is returned as it is.
    if (const int rc = link.Open(ctx); rc != ocli::kOk) return rc;
    const int r =
        link.Exchange([&](flash::FlashClient& c) { return c.ReadHeader(spec, static_cast<int>(length)); });
    // Only FlashVersion means the header was read; any other result is printed through
    // FailureMessage.
    if (r != flash::FlashVersion) {
        ocli::UpdaterLink::PrintError(ocli::UpdaterLink::FailureMessage(r));
        return ocli::kLinkFailed;
    }
    const flash::FlashClient& c = link.Client();
    // Device texts pass through TerminalSafe before printing, and the mark prints as four
    // hexadecimal digits.
    std::printf("name: %s\n", platform::TerminalSafe(c.InstalledName()).c_str());
    std::printf("version: %s\n", platform::TerminalSafe(c.InstalledVersion()).c_str());
    std::printf("mark: %04X\n", static_cast<unsigned>(c.HeaderMark()));
    return ocli::kOk;
}

platform::CliVerb reg{"header", "header SECTOR LENGTH",
                      "Read the name, version and mark of the component at SECTOR (e.g. Lm0) spanning LENGTH "
                      "sectors.",
                      &Run};

}  // namespace
