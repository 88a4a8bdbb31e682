#include "satellite_cli.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli_common.h"
#include "platform/prompter.h"
#include "table/txt_table.h"
#include "viewer/satellite/sat_data.h"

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
    if (status != 0) return kRefused;  // the table has told what is wrong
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

int ConvertSatellite(const std::string& program, const std::string& in, const std::string& out) {
    std::error_code ec;
    if (std::filesystem::is_directory(in, ec) || !std::ifstream(in)) {
        std::fprintf(stderr, "%s: cannot open %s\n", program.c_str(), in.c_str());
        return kCannotOpen;
    }
    platform::StderrPrompter prompter;
    satellite::CSatData doc(&prompter);
    if (!doc.Open(in)) {
        if (doc.OpenError() == satellite::SatOpenError::CannotOpen) {
            std::fprintf(stderr, "%s: cannot open %s\n", program.c_str(), in.c_str());
            return kCannotOpen;
        }
        if (doc.OpenError() == satellite::SatOpenError::BadFormat)
            std::fprintf(stderr, "%s: %s: Error opening file or in file format.\n", program.c_str(),
                         in.c_str());
        return kRefused;
    }
    if (!doc.Save(out)) {
        std::fprintf(stderr, "%s: cannot write %s\n", program.c_str(), out.c_str());
        return kCannotOpen;
    }
    return kOk;
}

}  // namespace cli
