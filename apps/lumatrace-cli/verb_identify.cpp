// lumatrace-cli identify: opens the link and prints the instrument's identity.
#include <cstdio>
#include <string>

#include "cli_common.h"
#include "cli_link.h"

namespace {

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {"help"});
    if (args.Has("help") || !args.Positional().empty() || !args.Error().empty()) {
        std::fprintf(stderr, "usage: %s [--port N|auto|PATH] [--baud N] identify\n", ctx.program.c_str());
        return args.Has("help") ? cli::kOk : cli::kUsage;
    }
    cli::CliLink link;
    int rc = link.Open(ctx);
    if (rc != cli::kOk) return rc;
    int code = link.Exchange([](comm::InstrumentProtocol& p) { return p.RequestIdentity(); });
    if (code != comm::RespIdentity) {
        const char* msg = cli::CliLink::FailureMessage(code);
        cli::CliLink::PrintError(msg ? msg : comm::kMsgUnexpected);
        return cli::kLinkFailed;
    }
    const comm::Identity& id = link.Protocol().Id();
    std::printf("code: %d\n", static_cast<int>(id.model));
    std::printf("model: %s\n", Trim(id.modelName).c_str());
    std::printf("version: %s\n", Trim(id.version).c_str());
    std::printf("serial: %s\n", Trim(id.serialNumber).c_str());
    std::printf("module: %s\n", Trim(id.moduleName).c_str());
    std::printf("option: %d\n", id.option);
    std::printf("hardware: %s\n", Trim(id.hardwareVersion).c_str());
    return cli::kOk;
}

platform::CliVerb reg{"identify", "identify", "Open the link and print the instrument's identity.", &Run};

}  // namespace
