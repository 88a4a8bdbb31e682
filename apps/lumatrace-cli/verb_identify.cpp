// lumatrace-cli identify: opens the link and prints the instrument's identity.
#include <cstdio>
#include <string>

#include "cli_common.h"
#include "cli_link.h"
#include "platform/cli.h"
#include "platform/text.h"

namespace {

// The meter's own texts, trimmed and with their control characters written out.
std::string Shown(const std::string& text) {
    return platform::TerminalSafe(platform::TrimChars(text, " \t"));
}

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {"help"});
    if (std::string problem = platform::ArgumentProblem(args, {}); !problem.empty() || args.Has("help")) {
        if (!problem.empty()) platform::PrintProblem(ctx, problem);
        std::fprintf(stderr, "usage: %s [--port N|auto|PATH] [--baud N] identify\n", ctx.program.c_str());
        return args.Has("help") ? cli::kOk : cli::kUsage;
    }
    // Open returns kOk or the exit code to end with, so a failed open leaves before any request is
    // sent.
    cli::CliLink link;
    int rc = link.Open(ctx);
    if (rc != cli::kOk) return rc;
    // A single identity request is exchanged, and only the RespIdentity code counts as success;
    // any other code ends with kLinkFailed.
    int code = link.Exchange([](comm::InstrumentProtocol& p) { return p.RequestIdentity(); });
    if (code != comm::RespIdentity) {
        const char* msg = cli::CliLink::FailureMessage(code);
        // FailureMessage can give null for a code without its own text; kMsgUnexpected is printed
        // then.
        cli::CliLink::PrintError(msg ? msg : comm::kMsgUnexpected);
        return cli::kLinkFailed;
    }
    // The identity is read from the protocol only after the exchange answered with RespIdentity.
    const comm::Identity& id = link.Protocol().Id();
    // model is cast to int so it matches the %d of printf.
    std::printf("code: %d\n", static_cast<int>(id.model));
    std::printf("model: %s\n", Shown(id.modelName).c_str());
    std::printf("version: %s\n", Shown(id.version).c_str());
    std::printf("serial: %s\n", Shown(id.serialNumber).c_str());
    std::printf("module: %s\n", Shown(id.moduleName).c_str());
    // option is a number and is printed without Shown.
    std::printf("option: %d\n", id.option);
    std::printf("hardware: %s\n", Shown(id.hardwareVersion).c_str());
    return cli::kOk;
}

platform::CliVerb reg{"identify", "identify", "Open the link and print the instrument's identity.", &Run};

}  // namespace
