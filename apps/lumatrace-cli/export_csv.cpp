/*
 * Writes a document as CSV for the export verb. The document type found for the input path decides
 * whether the file is read as a satellite document or as a typed table, and csv_export turns
 * either one into a single string. That text then goes to the -o/--out file or to stdout. Every
 * failure prints its reason and returns the matching cli exit code before any output is written.
 */
#include "export_csv.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "cli_common.h"
#include "platform/atomic_file.h"
#include "platform/prompter.h"
#include "satellite_cli.h"
#include "table/tbl_file.h"
#include "viewer/export/csv_export.h"
#include "viewer/satellite/sat_data.h"
#include "viewer/shell/document_types.h"

namespace cli {

namespace {

// kTableCannotOpen is explained from the file itself: folder, system error or empty file. Any
// other status that is not kTableOk prints its number and name, followed by the status message, or
// by the table's own Problem text when the message is empty.
int OpenTable(const std::string& program, const std::string& path, table::TblFile& t) {
    int status = t.OpenTable(path);
    if (status == table::kTableCannotOpen) {
        ReportCannotOpen(program, path, CannotOpenReason(path));
        return kCannotOpen;
    }
    if (status != table::kTableOk) {
        std::string why = table::TableStatusMessage(status);
        if (why.empty()) why = t.Problem();
        std::fprintf(stderr, "%s: %s: status %d (%s)%s%s\n", program.c_str(), path.c_str(), status,
                     table::TableStatusName(status), why.empty() ? "" : ": ", why.c_str());
        return kRefused;
    }
    return kOk;
}

}  // namespace

int ExportCsv(const platform::CliContext& ctx, const platform::CliArgs& args) {
    const std::string decimal = args.Get("decimal", "point");
    std::string problem;
    // --format has no default, so leaving it out reads as "" and is refused. --decimal defaults to
    // point.
    if (args.Get("format", "") != "csv")
        problem = "--format takes csv";
    else if (decimal != "point" && decimal != "comma")
        problem = "--decimal takes point or comma";
    if (!problem.empty()) {
        platform::PrintProblem(ctx, problem);
        std::fprintf(stderr,
                     "usage: %s export --format csv [--decimal point|comma] FILE [-o OUT | --out OUT]\n",
                     ctx.program.c_str());
        return kUsage;
    }
    csvexport::CsvOptions opt;
    opt.decimalComma = decimal == "comma";
    const std::string& in = args.Positional()[0];
    // FindDocType's result is used directly as an index into DocTypes. type.doc picks the reader,
    // and type.view picks the view the table is written as.
    const shell::DocType& type = shell::DocTypes()[static_cast<size_t>(shell::FindDocType(in))];

    std::string csv;
    std::unique_ptr<satellite::CSatData> sat;
    if (type.doc == shell::DocKind::SatData) {
        // The program folder is checked only on the satellite path, because only that path takes
        // its data folder from the viewer's settings; --data replaces that folder.
        if (int h = CheckHomeFolder(ctx); h != kOk) return h;
        platform::StderrPrompter prompter;
        sat = std::make_unique<satellite::CSatData>(&prompter);
        sat->SetDataFolder(args.Get("data", ViewerDataFolder(ctx)));
        if (int o = OpenSatellite(ctx.program, in, *sat); o != kOk) return o;
        // A scan cut short of its transponders gives no output at all, as the other exports.
        if (int o = RefuseCutScan(ctx.program, in, *sat); o != kOk) return o;
        csv = csvexport::SatelliteCsv(*sat, opt);
    } else {
        // Half a megabyte of fixed tables: kept off the stack.
        auto t = std::make_unique<table::TblFile>();
        if (int o = OpenTable(ctx.program, in, *t); o != kOk) return o;
        csv = csvexport::TableCsv(*t, type.view, opt);
    }

    // The whole CSV is built before anything is written. errno is cleared so that the reason
    // reported comes from the write; an errno of 0 is reported as EIO.
    if (auto out = args.Get("out")) {
        errno = 0;
        if (!platform::WriteFileAtomic(*out, csv)) {
            ReportCannotWrite(ctx.program, *out, errno);
            return kCannotOpen;
        }
    } else {
        std::fwrite(csv.data(), 1, csv.size(), stdout);
        std::fflush(stdout);
    }
    return kOk;
}

}  // namespace cli
