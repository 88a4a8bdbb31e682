// lumatrace-cli convert: reads a table file and writes it again in its own form.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "cli_common.h"
#include "satellite_cli.h"
#include "table/tbl_file.h"

namespace {

int ConvertTypedTable(const std::string& program, const std::string& in, const std::string& out) {
    // Half a megabyte of fixed tables: kept off the stack.
    auto owned = std::make_unique<table::TblFile>();
    table::TblFile& t = *owned;
    int status = t.OpenTable(in);
    if (status == table::kTableCannotOpen) {
        cli::ReportCannotOpen(program, in, cli::CannotOpenReason(in));
        return cli::kCannotOpen;
    }
    if (status != table::kTableOk) {
        // The viewer's own message where the status has one, else what is wrong in users' words.
        std::string why = table::TableStatusMessage(status);
        if (why.empty()) why = t.Problem();
        cli::ReportCannotOpen(program, in,
                              (why.empty() ? "" : why + " ") + "(status " + std::to_string(status) + ", " +
                                  table::TableStatusName(status) + ")");
        return cli::kRefused;
    }
    // A table without rows would be written in a form its own reader refuses.
    if (t.RowCount() == 0) {
        cli::ReportCannotOpen(program, in, "the table has no rows");
        return cli::kRefused;
    }
    errno = 0;
    if (t.SaveTable(out) != 0) {
        cli::ReportCannotWrite(program, out, errno);
        return cli::kCannotOpen;
    }
    return cli::kOk;
}

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {});
    if (std::string problem = platform::ArgumentProblem(args, {"IN", "OUT"}); !problem.empty()) {
        platform::PrintProblem(ctx, problem);
        std::fprintf(stderr, "usage: %s convert IN OUT\n", ctx.program.c_str());
        return cli::kUsage;
    }
    // Each file form gets its own converter; the typed table is the default form.
    if (cli::IsSatelliteSource(args.Positional()[0]))
        return cli::ConvertSatellite(ctx.program, args.Positional()[0], args.Positional()[1]);
    return ConvertTypedTable(ctx.program, args.Positional()[0], args.Positional()[1]);
}

}  // namespace

static platform::CliVerb reg{"convert", "convert IN OUT",
                             "Read a typed table and write it again as a typed table file.", &Run};
