// lumatrace-cli records: the instrument records a typed table is downloaded as, one per line.
#include <cstdio>
#include <memory>
#include <string>

#include "cli_common.h"
#include "table/tbl_file.h"

namespace {

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {});
    // Exactly one FILE is expected; anything else prints the usage and ends with kUsage.
    if (std::string problem = platform::ArgumentProblem(args, {"FILE"}); !problem.empty()) {
        platform::PrintProblem(ctx, problem);
        std::fprintf(stderr, "usage: %s records FILE\n", ctx.program.c_str());
        return cli::kUsage;
    }
    const std::string& path = args.Positional()[0];
    // Half a megabyte of fixed tables: kept off the stack.
    auto owned = std::make_unique<table::TblFile>();
    table::TblFile& t = *owned;
    int status = t.OpenTable(path);
    // A file that cannot be opened ends with kCannotOpen and the reason taken from the path.
    if (status == table::kTableCannotOpen) {
        cli::ReportCannotOpen(ctx.program, path, cli::CannotOpenReason(path));
        return cli::kCannotOpen;
    }
    // Any other status other than kTableOk is refused, with the status message, or the table's
    // Problem when that message is empty.
    if (status != table::kTableOk) {
        std::string why = table::TableStatusMessage(status);
        if (why.empty()) why = t.Problem();
        // The colon and the reason are added only when there is a reason to give.
        std::fprintf(stderr, "%s: %s: status %d (%s)%s%s\n", ctx.program.c_str(), path.c_str(), status,
                     table::TableStatusName(status), why.empty() ? "" : ": ", why.c_str());
        return cli::kRefused;
    }
    std::string out;
    // One hex line per record from 0 to TotalRecords minus one; a table with no records prints
    // nothing and still ends with kOk.
    for (int i = 0; i < t.TotalRecords(); ++i) out += t.RecordHex(i) + "\n";
    // All lines are written in a single fwrite after they are built.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return cli::kOk;
}

}  // namespace

static platform::CliVerb reg{"records", "records FILE",
                             "Print the instrument records of a typed table in hexadecimal, record 0 first.",
                             &Run};
