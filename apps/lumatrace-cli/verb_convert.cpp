// lumatrace-cli convert: reads a table file and writes it again in its own form.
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
        std::fprintf(stderr, "%s: cannot open %s\n", program.c_str(), in.c_str());
        return cli::kCannotOpen;
    }
    if (status != table::kTableOk) {
        const char* msg = table::TableStatusMessage(status);
        std::fprintf(stderr, "%s: %s: status %d (%s)%s%s\n", program.c_str(), in.c_str(), status,
                     table::TableStatusName(status), *msg ? ": " : "", msg);
        return cli::kRefused;
    }
    if (t.SaveTable(out) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", program.c_str(), out.c_str());
        return cli::kCannotOpen;
    }
    return cli::kOk;
}

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {});
    if (!args.Error().empty() || args.Positional().size() != 2) {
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
