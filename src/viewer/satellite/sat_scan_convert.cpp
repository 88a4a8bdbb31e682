#include <iterator>
#include <string>
#include <unordered_map>

#include "platform/app_folders.h"
#include "platform/prompter.h"
#include "table/tbl_file.h"
#include "table/txt_table.h"
#include "viewer/satellite/sat_data.h"
#include "viewer/satellite/set_file.h"

// A remote limit scan becomes a typed table of fixed columns, saved beside the data and then
// read like any other limit-scan table.
namespace satellite {
namespace {

// Layout of the table a remote limit scan becomes: column name, key in the scan, type, length,
// places (for enumerations the number of entries), and the text a row without the key gives.
// A measurement the row does not carry gets its column's no-value code (the text "."), never a
// 0 that would read as a reading; a grade gets its "." entry rather than Fail. The other columns
// keep the "x" of the stored scans.
struct ScanColumn {
    const char* column;
    const char* key;
    int type;
    int length;
    int places;
    const char* missing;
};

constexpr ScanColumn kScanColumns[] = {
    {"Orbit", "Orbit", table::kInt16, 2, 1, "x"},
    {"Tran", "Tran", table::kString, 8, 0, "x"},
    {"Level", "Level", table::kLevel, 2, 1, "."},
    {"Freq", "Freq", table::kUint32, 4, 3, "."},
    {"C/N", "CN", table::kInt16, 2, 1, "."},
    {"IRD", "IRD", table::kInt16, 2, 0, "."},
    {"Eb/No", "EbNo", table::kInt16, 2, 1, "."},
    {"Es/No", "EsNo", table::kInt16, 2, 1, "."},
    {"Lock", "Lock", table::kEnum, 1, 2, "x"},
    {"Polar", "Polar", table::kEnum, 1, 7, "x"},
    {"ID", "ID", table::kEnum, 1, 2, "x"},
    {"SigType", "SigType", table::kEnum, 1, 10, "x"},
    {"DnLink", "DnLink", table::kInt32, 4, 3, "."},
    {"FreqErr", "FreqErr", table::kInt16, 2, 3, "."},
    {"CodRate", "CodeRate", table::kString, 10, 0, "x"},
    {"Baud", "Baud", table::kUint16, 2, 0, "."},
    {"LnbV", "LnbV", table::kInt16, 2, 1, "."},
    {"LnbI", "LnbI", table::kInt16, 2, 0, "."},
    {"LNB", "LNB", table::kUint8, 1, 0, "x"},
    {"Grade", "Grade", table::kEnum, 1, 4, "."},
    {"MinLim", "MinLim", table::kInt16, 4, 1, "."},
    {"AvgLim", "AvgLim", table::kInt16, 4, 1, "."},
    {"Band", "Band", table::kUint8, 1, 0, "x"},
};
constexpr int kScanColumnCount = static_cast<int>(std::size(kScanColumns));
constexpr int kScanOrbit = 0;
constexpr int kScanLock = 8;

int ScanColumnOfKey(std::string_view key) {
    static const std::unordered_map<std::string_view, int> columns = [] {
        std::unordered_map<std::string_view, int> m;
        for (int c = 0; c < kScanColumnCount; ++c) m.emplace(kScanColumns[c].key, c);
        return m;
    }();
    auto it = columns.find(key);
    return it == columns.end() ? -1 : it->second;
}

struct ScanEnum {
    int column;
    int value;
    const char* name;
};

constexpr ScanEnum kScanEnums[] = {
    {8, 0, "Unlock"},  {8, 1, "LOCK"},   {9, 0, "X"},      {9, 1, "H"},       {9, 2, "V"},
    {9, 3, "L"},       {9, 4, "R"},      {9, 5, "B"},      {9, 6, "C"},       {10, 0, "."},
    {10, 1, "ID"},     {11, 0, "DSS"},   {11, 1, "DVB-S"}, {11, 2, "DC2"},    {11, 3, "Turbo"},
    {11, 4, "DVB-S2"}, {11, 5, "T-ACM"}, {11, 6, "DTVS2"}, {11, 7, "DTVS2B"}, {11, 8, "Other"},
    {11, 9, "S2-ACM"}, {19, 0, "Fail"},  {19, 1, "Good"},  {19, 2, "Low"},    {19, 3, "."},
};

}  // namespace

namespace {
// Why a parsed scan is not whole, in users' words; "" when it is.
std::string ScanProblem(const SetFile& scan, std::string_view text) {
    if (scan.Complete()) return "";
    if (text.find_first_not_of(std::string_view(" \t\r\n\v\f\0\x1a", 9)) == std::string_view::npos)
        return "the file is empty";
    if (!scan.Root()) return "it is not a remote limit scan: it does not begin with \"{\"";
    if (scan.StopOffset() >= text.size()) return "the file is cut short: it ends before the scan is closed";
    return "it is damaged: it cannot be read beyond byte " + std::to_string(scan.StopOffset());
}
}  // namespace

bool CSatData::ConvertRemoteLimitScan(const std::string& path) {
    std::string text;
    if (!ReadFileText(path, &text)) {
        openError_ = SatOpenError::CannotOpen;
        return false;
    }
    return ConvertRemoteLimitScanText(text);
}

bool CSatData::ConvertRemoteLimitScanText(std::string_view text) {
    SetFile scan;
    scan.ParseSetText(text);
    // A scan read only in part would show its last transponder with the values it was cut
    // from as zeros (a FAIL grade, no signal): an installer must not hand that on.
    if (std::string why = ScanProblem(scan, text); !why.empty()) {
        openError_ = SatOpenError::Damaged;
        openProblem_ = std::move(why);
        return false;
    }
    BuildFromScan(scan);
    return true;
}

void CSatData::BuildFromScan(const SetFile& scan) {
    text_.reset();
    scanRows_ = 0;
    scanRowsLeftOut_ = 0;
    table_ = std::make_unique<table::TblFile>();
    table_->SetPrompter(prompter_);
    table::TblFile& t = *table_;
    const ElementSet* root = scan.Root();

    if (root) {
        for (const Element* e = root->first; e; e = e->next)
            if (e->kind != kElemTable) t.AddHeader(e->name, ElementText(e));
        if (const ElementTable* sats = FindTable(root, "Satellites")) {
            int n = 0;
            for (const auto& row : sats->rows) {
                const Element* orbit = FindElement(&row, "Orbit");
                const Element* name = FindElement(&row, "Satellite");
                if (!orbit || !name) break;
                t.AddHeader("Satellite" + std::to_string(++n), ElementText(orbit) + "," + ElementText(name));
            }
        }
    }

    for (const auto& c : kScanColumns) t.AddColumn(c.column, c.type, c.length, c.places, table::kNoEnum);
    for (const auto& e : kScanEnums) t.AddEnum(e.column, e.value, e.name);

    if (const ElementTable* rows = root ? FindTable(root, "SatTable") : nullptr) {
        scanRows_ = rows->rows.size();
        size_t kept = 0;
        for (const auto& row : rows->rows) {
            int r = t.AddRecord({});
            if (r < 0) {
                // The typed table is full: the rest of the scan cannot be kept. Callers that
                // report success or failure (the command line) learn how much was left out.
                scanRowsLeftOut_ = scanRows_ - kept;
                if (prompter_)
                    prompter_->Show("Error", table::kMsgTooManyRows, platform::Buttons::Ok,
                                    platform::Icon::Error);
                break;
            }
            ++kept;
            // The first element of the row for each key, found in one walk over the row.
            const Element* byColumn[kScanColumnCount] = {};
            for (const Element* e = row.first; e; e = e->next) {
                int c = ScanColumnOfKey(e->name);
                if (c >= 0 && !byColumn[c]) byColumn[c] = e;
            }
            for (int c = 0; c < kScanColumnCount; ++c) {
                const Element* e = byColumn[c];
                std::string text = e ? ElementText(e) : kScanColumns[c].missing;
                if (c == kScanOrbit && !text.empty()) {
                    if (text.back() == 'W') {
                        text.pop_back();
                        text.insert(0, "-");
                    } else if (text.back() == 'E') {
                        text.pop_back();
                    }
                } else if (c == kScanLock) {
                    text = (text == "LOCK" || text == "Lock" || text == "1") ? "1" : "0";
                }
                t.SetCellFromText(r, c, text);
            }
        }
    }

    if (!dataFolder_.empty()) t.SaveTable(platform::JoinPath(dataFolder_, kConvertJsonName));
    LoadFromTable();
    class_ = kSatClassTypedTable;
}

}  // namespace satellite
