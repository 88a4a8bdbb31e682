// ostravane-cli plan: connects as the updater dialog does, fetches and reads the model
// description, reads the installed versions and prints what the dialog would show.
#include <cstdio>
#include <string>

#include "session_cli.h"

namespace {

void Usage(const std::string& program) {
    std::fprintf(stderr,
                 "usage: %s [--home DIR] [--port N|auto|PATH] plan [--source local|web|beta] [--url URL]\n",
                 program.c_str());
}

int Run(const platform::CliContext& ctx) {
    using ocli::CliSession;
    platform::CliArgs args(ctx.words, {"help"});
    const std::string problem = platform::ArgumentProblem(args, {});
    if (args.Has("help") || !problem.empty()) {
        if (!problem.empty()) platform::PrintProblem(ctx, problem);
        Usage(ctx.program);
        return args.Has("help") ? CliSession::kOk : CliSession::kUsage;
    }
    int source = -1;
    std::string url;
    if (!ocli::ReadSourceOptions(ctx, args, &source, &url)) {
        Usage(ctx.program);
        return CliSession::kUsage;
    }
    ocli::BoxPrinter prompter;  // questions take their default answer
    CliSession cli(ctx, prompter, source, url);
    if (cli.PortProblem() != CliSession::kOk) return cli.PortProblem();
    const int result = cli.Connect();
    if (result == CliSession::kRefused || result == CliSession::kLinkFailed) return result;
    // Without a description the identity and the empty rows are still worth seeing.
    cli.PrintRows();
    cli.Session().Exit();
    return result;
}

platform::CliVerb reg{"plan", "plan [--source local|web|beta] [--url URL]",
                      "Connect, read the model description and the installed versions, print the rows.",
                      &Run};

}  // namespace
