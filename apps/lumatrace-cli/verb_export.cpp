// lumatrace-cli export: a satellite document written as the satellite text export.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_common.h"
#include "platform/atomic_file.h"
#include "platform/prompter.h"
#include "satellite_cli.h"
#include "viewer/satellite/sat_data.h"

namespace {

int Run(const platform::CliContext& ctx) {
    // "-o OUT" is the short form of "--out OUT".
    std::vector<std::string> words = ctx.words;
    // Every word equal to "-o" is rewritten before parsing, so CliArgs only needs to know --out.
    for (auto& w : words)
        if (w == "-o") w = "--out";
    platform::CliArgs args(words, {});
    if (std::string problem = platform::ArgumentProblem(args, {"FILE"}); !problem.empty()) {
        platform::PrintProblem(ctx, problem);
        std::fprintf(stderr, "usage: %s export [--data DIR] FILE [-o OUT | --out OUT]\n",
                     ctx.program.c_str());
        return cli::kUsage;
    }
    const std::string& in = args.Positional()[0];
    // The home folder is checked before the document is opened, and a failing code ends the verb
    // there.
    if (int rc = cli::CheckHomeFolder(ctx); rc != cli::kOk) return rc;
    platform::StderrPrompter prompter;
    satellite::CSatData doc(&prompter);
    // --data, when given, replaces the viewer's data folder.
    doc.SetDataFolder(args.Get("data", cli::ViewerDataFolder(ctx)));
    if (int rc = cli::OpenSatellite(ctx.program, in, doc); rc != cli::kOk) return rc;
    if (int rc = cli::RefuseCutScan(ctx.program, in, doc); rc != cli::kOk) return rc;

    // The whole export is built in memory first: WriteFileAtomic takes the full text, and stdout
    // gets the same bytes.
    std::ostringstream text;
    doc.WriteExport(text);
    const std::string s = text.str();
    auto out = args.Get("out");
    // Without --out the text goes to stdout and the verb ends with kOk.
    if (!out) {
        std::fwrite(s.data(), 1, s.size(), stdout);
        std::fflush(stdout);
        return cli::kOk;
    }
    // errno is cleared so ReportCannotWrite reports the error of this write and not a left-over
    // one.
    errno = 0;
    if (!platform::WriteFileAtomic(*out, s)) {
        cli::ReportCannotWrite(ctx.program, *out, errno);
        return cli::kCannotOpen;
    }
    return cli::kOk;
}

}  // namespace

static platform::CliVerb reg{"export", "export [--data DIR] FILE [-o OUT | --out OUT]",
                             "Write a satellite report file as the satellite text export, summary included.",
                             &Run};
