// lumatrace-cli show: prints a table file in the form the viewer shows it.
#include <cstdio>
#include <memory>
#include <string>

#include "cli_common.h"
#include "satellite_cli.h"
#include "table/level_units.h"
#include "table/tbl_file.h"

namespace {

constexpr size_t kPiece = 32 * 1024;

// Opens a typed table and turns its status into the verb's exit code and a message on stderr.
int OpenTyped(const std::string& program, const std::string& path, table::TblFile& t) {
    int status = t.OpenTable(path);
    if (status == table::kTableCannotOpen) {
        cli::ReportCannotOpen(program, path, cli::CannotOpenReason(path));
        return cli::kCannotOpen;
    }
    if (status != table::kTableOk) {
        // The viewer's own message where the status has one, else what is wrong in users' words.
        std::string why = table::TableStatusMessage(status);
        if (why.empty()) why = t.Problem();
        std::fprintf(stderr, "%s: %s: status %d (%s)%s%s\n", program.c_str(), path.c_str(), status,
                     table::TableStatusName(status), why.empty() ? "" : ": ", why.c_str());
        return cli::kRefused;
    }
    return cli::kOk;
}

int ShowTypedTable(const std::string& program, const std::string& path, const std::string& units) {
    // Half a megabyte of fixed tables: kept off the stack.
    auto owned = std::make_unique<table::TblFile>();
    table::TblFile& t = *owned;
    int rc = OpenTyped(program, path, t);
    if (rc != cli::kOk) return rc;
    if (!units.empty()) {
        table::LevelUnits u;
        table::LevelUnitsFromName(units, &u);
        t.SetDisplayUnits(u);
    }
    // Written in pieces: a 2048-row table is over a hundred kilobytes of text.
    std::string out;
    out.reserve(kPiece + 4096);
    auto flushIfFull = [&] {
        if (out.size() < kPiece) return;
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    };
    for (int i = 0; i < t.HeaderCount(); ++i) {
        std::string name = t.HeaderName(i);
        out += name + "\t" + t.HeaderText(name) + "\n";
    }
    out += "\n";
    for (int c = 0; c < t.ColumnCount(); ++c) out += (c ? "\t" : "") + t.ColumnName(c);
    out += "\n";
    for (int r = 0; r < t.RowCount(); ++r) {
        for (int c = 0; c < t.ColumnCount(); ++c) {
            if (c) out.push_back('\t');
            t.AppendCellDisplay(out, r, c);
        }
        out.push_back('\n');
        flushIfFull();
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return cli::kOk;
}

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {});
    std::string units = args.Get("units", "");
    std::string problem = platform::ArgumentProblem(args, {"FILE"});
    if (problem.empty() && args.Has("units") && !table::LevelUnitsFromName(units, nullptr))
        problem = "--units takes dBm, dBmV or dBuV";
    if (!problem.empty()) {
        platform::PrintProblem(ctx, problem);
        std::fprintf(stderr, "usage: %s show [--units dBm|dBmV|dBuV] FILE\n", ctx.program.c_str());
        return cli::kUsage;
    }
    // Each file form gets its own printer; the typed table is the default form.
    if (cli::IsTextTableFile(args.Positional()[0]))
        return cli::ShowTextTable(ctx.program, args.Positional()[0]);
    return ShowTypedTable(ctx.program, args.Positional()[0], units);
}

}  // namespace

static platform::CliVerb reg{"show", "show [--units dBm|dBmV|dBuV] FILE",
                             "Print a typed table: headers, column names and rows as the viewer shows them.",
                             &Run};
