#include "satellite_cli.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli_common.h"
#include "platform/prompter.h"
#include "table/txt_table.h"
#include "viewer/satellite/sat_data.h"
#include "viewer/satellite/set_file.h"

namespace cli {
bool IsTextTableFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    std::getline(in, line);
    size_t i = line.find_first_not_of(" \t\r\n\v\f");
    std::string_view first = i == std::string::npos ? std::string_view() : std::string_view(line).substr(i);
    return first.substr(0, 5) != "Table" && first.substr(0, 9) != "StartFreq";
}

int ShowTextTable(const std::string& program, const std::string& path) {
    platform::StderrPrompter prompter;
    table::TxtTable t(table::TxtForm::Viewer, &prompter);
    int status = t.OpenTable(path);
    if (status == -1 && t.RowCount() == 0) {
        std::fprintf(stderr, "%s: cannot open %s\n", program.c_str(), path.c_str());
        return kCannotOpen;
    }
    if (status != 0) {
        // After the table's own message (if it has one), the file and what is wrong with it.
        if (!t.Problem().empty()) ReportCannotOpen(program, path, t.Problem());
        return kRefused;
    }
    std::string out;
    for (int i = 0; i < t.PairCount(); ++i) out += t.PairName(i) + "\t" + t.PairValue(i) + "\n";
    out += "\n";
    for (int c = 0; c < t.ColumnCount(); ++c) out += (c ? "\t" : "") + t.ColumnName(c);
    out += "\n";
    for (int r = 0; r < t.RowCount(); ++r) {
        for (int c = 0; c < t.ColumnCount(); ++c) out += (c ? "\t" : "") + t.CellText(r, c);
        out += "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return kOk;
}

bool IsSatelliteSource(const std::string& path) {
    int kind = satellite::SatKindOfExtension(path);
    int cls = satellite::SatKindClass(kind);
    return satellite::SatKindReport(kind) &&
           (cls == satellite::kSatClassTransponders || cls == satellite::kSatClassRemoteScan);
}

namespace {

// Why a remote limit scan gave no records, from a second reading of the file.
std::string EmptyScanReason(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) == 0 && !ec) return "the file is empty";
    satellite::SetFile scan;
    int status = scan.ParseSetFile(path);
    if (status == satellite::kParseCannotOpen) return CannotOpenReason(path);
    if (!scan.Root()) return "it is not a remote limit scan";
    if (status == satellite::kParseSyntax)
        return "it is damaged or nested too deeply, and no scan rows were read";
    return "it holds no scan rows";
}

}  // namespace

int OpenSatellite(const std::string& program, const std::string& in, satellite::CSatData& doc) {
    std::error_code ec;
    if (std::filesystem::is_directory(in, ec) || !std::ifstream(in)) {
        ReportCannotOpen(program, in, CannotOpenReason(in));
        return kCannotOpen;
    }
    if (!doc.Open(in)) {
        switch (doc.OpenError()) {
            case satellite::SatOpenError::CannotOpen:
                ReportCannotOpen(program, in, CannotOpenReason(in));
                return kCannotOpen;
            case satellite::SatOpenError::BadFormat:
                std::fprintf(stderr, "%s: %s: Error opening file or in file format.\n", program.c_str(),
                             in.c_str());
                if (!doc.OpenProblem().empty()) ReportCannotOpen(program, in, doc.OpenProblem());
                return kRefused;
            case satellite::SatOpenError::Damaged:
                ReportCannotOpen(program, in, doc.OpenProblem());
                return kRefused;
            default: return kRefused;  // the document has said why
        }
    }
    // The viewer opens an unreadable scan as an empty document; a command line that reported
    // success on it would hand a script an empty file.
    if (satellite::SatKindClass(satellite::SatKindOfExtension(in)) == satellite::kSatClassRemoteScan &&
        doc.RecordCount() == 0) {
        ReportCannotOpen(program, in, EmptyScanReason(in));
        return kRefused;
    }
    return kOk;
}

int RefuseCutScan(const std::string& program, const std::string& in, const satellite::CSatData& doc) {
    if (doc.ScanRowsLeftOut() == 0) return kOk;
    // The viewer shows what fitted after its message box; a file that looks complete but lacks
    // transponders would be taken for the scan by a script, so none is written.
    std::fprintf(stderr,
                 "%s: %s: %zu of the scan's %zu transponders do not fit into a table; nothing was written\n",
                 program.c_str(), in.c_str(), doc.ScanRowsLeftOut(), doc.ScanRows());
    return kRefused;
}

int ConvertSatellite(const std::string& program, const std::string& in, const std::string& out) {
    platform::StderrPrompter prompter;
    satellite::CSatData doc(&prompter);
    if (int rc = OpenSatellite(program, in, doc); rc != kOk) return rc;
    if (int rc = RefuseCutScan(program, in, doc); rc != kOk) return rc;
    errno = 0;
    if (!doc.Save(out)) {
        ReportCannotWrite(program, out, errno);
        return kCannotOpen;
    }
    return kOk;
}

}  // namespace cli
