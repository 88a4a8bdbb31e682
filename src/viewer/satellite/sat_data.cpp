/*
 * Reads a satellite measurement file in the storage form its extension selects (a text export, a
 * text table, a typed table or a remote scan) and turns each row into a Transponder holding
 * kValueCount doubles. Open picks the kind, class and container through SetKind, then runs that
 * class's reader; for typed tables LoadFromTable builds the rows, sorts them with
 * SortTransponders, splits them into groups with BuildGroups and fills the summary with
 * ComputeSummary, in that order. ValueText and HasNumber turn the stored doubles, with their
 * special codes, into report text. Header pairs go to the active container, or to the document's
 * own list when there is none. Save writes back through the same container, and modified_ tracks
 * unsaved rows.
 */
#include "viewer/satellite/sat_data.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>
#include <unordered_map>

#include "platform/app_folders.h"
#include "platform/atomic_file.h"
#include "platform/prompter.h"
#include "platform/text.h"
#include "table/tbl_file.h"
#include "table/txt_table.h"
#include "viewer/satellite/sat_text.h"
#include "viewer/satellite/set_file.h"

namespace satellite {

using namespace detail;

namespace {

// Indexed by the value indexes (kOrbit first), so the order must match them; LoadFromTable looks
// these names up as column names in typed tables.
constexpr const char* kColumnNames[kValueCount] = {
    "Orbit",  "Tran",  "Freq",   "Level",   "C/N",     "IRD",     "Eb/No", "Es/No", "Lock",
    "Polar",  "ID",    "DnLink", "FreqErr", "SigType", "CodRate", "Baud",  "LnbV",  "LnbI",
    "MinLim", "Grade", "Band",   "Manual",  "AvgLim",  "Column",  "Margin"};

// Report headings in the same index order as kColumnNames; some carry spaces that pad their
// columns.
constexpr const char* kHeadings[kValueCount] = {
    "Orbit",  "Tran",  "Frequency", "Level",     "C/N ",   "IRD",    "Eb/No", "Es/No", " Lock ",
    "Polar",  "Id",    "DnLink",    "FreqError", "Mod",    "Code",   "Baud",  "LnbV",  "LnbI",
    "ReqLim", "Grade", "Band",      "Manual",    "AvgLim", "Column", "Margin"};

// Signal-type names. Model 6 has no list of its own: it is the sibling of model 5 and shares
// the long list. The list of model 1 has nine names, so its limit is the last of them.
constexpr const char* kSigLong[] = {"DSS",   "Dvb-S",  "DC2",   "Turbo", "DvbS2", "T-ACM",
                                    "DtvS2", "DtvS2b", "Other", "S2acm", "S2vcm", "Err"};
constexpr const char* kSigModel1[] = {"DSS",    "Dvb-S",  "DC2",      "Turbo", "DvbS2",
                                      "DVB/NL", "DC2/NL", "Turbo/NL", "Err"};
constexpr const char* kSigModel2[] = {"DSS",   "Dvb-S", "DC2",    "Turbo", "DvbS2",
                                      "T-ACM", "DtvS2", "DtvS2b", "Other", "Err"};

// names has count entries searched by SignalTypeFromText; limit is the index shown for any value
// at or above it and returned for unknown text.
struct SigTable {
    const char* const* names;
    int count;
    int limit;
};

// Models 3 to 6 use all twelve long names and cap at index 11 ("Err"); any other model outside 1
// and 2 uses the same list but caps at index 9.
SigTable SigFor(int model) {
    switch (model) {
        case 1: return {kSigModel1, 9, 8};
        case 2: return {kSigModel2, 10, 8};
        case 3:
        case 4:
        case 5:
        case 6: return {kSigLong, 12, 11};
        default: return {kSigLong, 12, 9};
    }
}

// Conversions of stored doubles that never overflow: NaN gives 0, large values saturate.
int ToInt(double v) {
    // The range is tested on the double before the cast, because casting a double outside int's
    // range is undefined; 3e9 gives 2147483647 and -3e9 gives INT_MIN.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

long ToLong(double v) {
    // Same pattern as ToInt: NaN and values beyond the bounds are handled before the cast is
    // reached.
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<long>::max();
    if (v <= -9.2e18) return std::numeric_limits<long>::min();
    return static_cast<long>(v);
}

// A total order for doubles (NaN after everything), so sorting stays well defined.
int Compare(double a, double b) {
    // NaN equals NaN and sorts after every number: Compare(NaN, 5) is 1 and Compare(5, NaN) is -1,
    // so the order stays strict and weak for std::stable_sort.
    bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

std::string Printf(const char* fmt, double v) {
    // snprintf truncates rather than overruns if a huge value prints longer than the buffer.
    char buf[400];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Frequencies get width 8 with three places: 12.5 becomes "  12.500". Band and Column go through
// ToInt, so a NaN there prints as 0.
std::string FormatValue(int index, double v) {
    char buf[400];
    switch (index) {
        case kFreq:
        case kDnLink:
        case kFreqErr: return Printf("%8.3f", v);
        case kIRD:
        case kMinLim:
        case kLnbI: return Printf("%.0f", v);
        case kBand: std::snprintf(buf, sizeof buf, "%1d", ToInt(v)); return buf;
        case kColumn: std::snprintf(buf, sizeof buf, "%2d", ToInt(v)); return buf;
        default: return Printf("%.1f", v);
    }
}

// A typed-table cell with its table's no-value code (shown ".." or "None"), or a text cell
// that says the same.
bool CellHoldsNone(const table::TblFile& t, int row, int column) {
    // Integer-typed cells are judged by how the table displays them; string cells also accept a
    // single ".". Columns of any other type never count as empty.
    switch (t.ColumnType(column)) {
        case table::kInt16:
        case table::kLevel:
        case table::kUint16:
        case table::kInt32:
        case table::kUint32: {
            const std::string shown = t.CellDisplay(row, column);
            return shown == ".." || shown == "None";
        }
        case table::kString: {
            const std::string text = t.CellText(row, column);
            return text == "." || text == ".." || text == "None";
        }
        default: return false;
    }
}

}  // namespace

// An index outside 0..kValueCount-1 gives an empty name rather than reading past the table.
const char* ValueColumnName(int index) {
    return index >= 0 && index < kValueCount ? kColumnNames[index] : "";
}
const char* ValueHeading(int index) {
    return index >= 0 && index < kValueCount ? kHeadings[index] : "";
}

// Only these indexes are turned into kNone by LoadFromTable when their cell is empty; the rest
// keep their own cell handling.
bool IsMeasuredValue(int index) {
    switch (index) {
        case kFreq:
        case kLevel:
        case kCN:
        case kIRD:
        case kEbNo:
        case kEsNo:
        case kDnLink:
        case kFreqErr:
        case kBaud:
        case kLnbV:
        case kLnbI:
        case kMinLim:
        case kAvgLim:
        case kMargin: return true;
        default: return false;
    }
}

const char* SignalTypeName(int model, double value) {
    SigTable s = SigFor(model);
    // Only the low five bits are used, then clamped to the limit: for model 1, 40 & 31 is 8 and -1
    // & 31 is 31, and both print name 8 ("Err").
    int v = ToInt(value) & 31;
    if (v >= s.limit) v = s.limit;
    return s.names[v];
}

// The match is exact and case-sensitive among the first count names; "DVB" is an alias for index
// 1, and any other text gives the model's limit, 8 for model 1.
int SignalTypeFromText(int model, std::string_view text) {
    SigTable s = SigFor(model);
    for (int i = 0; i < s.count; ++i)
        if (text == s.names[i]) return i;
    if (text == "DVB") return 1;
    return s.limit;
}

CSatData::CSatData(platform::Prompter* prompter) : prompter_(prompter) {
    trans_.reserve(256);
}

CSatData::~CSatData() = default;

void CSatData::Note(const char* title, const char* text) const {
    if (prompter_) prompter_->Show(title, text, platform::Buttons::Ok, platform::Icon::Information);
}

// The kind decides the storage class, so setting a kind also discards any container the document
// held before.
void CSatData::SetKind(int kind) {
    kind_ = kind;
    SetStorageClass(SatKindClass(kind));
}

// Both containers are dropped first; only the text-table and typed-table classes get one, the
// others leave both null, which PairIndex, PairCount and the Lnb/Band counts test.
void CSatData::SetStorageClass(int cls) {
    class_ = cls;
    table_.reset();
    text_.reset();
    if (cls == kSatClassTextTable) {
        text_ = std::make_unique<table::TxtTable>(table::TxtForm::Viewer, prompter_);
    } else if (cls == kSatClassTypedTable) {
        table_ = std::make_unique<table::TblFile>();
        table_->SetPrompter(prompter_);
    }
}

// ---- Files ---------------------------------------------------------------------------------

namespace {
// Zero bytes, a Ctrl-Z and white space that end a file.
std::string_view WithoutPadding(std::string_view text) {
    // The explicit length of 9 keeps the embedded zero byte in the set; built from the literal
    // alone the view would stop at that zero. All padding gives an empty view.
    size_t end = text.find_last_not_of(std::string_view(" \t\r\n\v\f\0\x1a", 9));
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// What keeps a text export from being whole: every line of it ends with a line end, so one that
// stops inside a line was cut there (a transponder line cut short would read its missing values
// as zeros: an unlocked "Err" row). "" when it is whole.
std::string ExportProblem(std::string_view text) {
    // The checks run in order: empty, binary, then the line end. Since body is not empty, the
    // search below always finds a byte.
    std::string_view body = WithoutPadding(text);
    if (body.empty()) return "the file is empty";
    if (body.find('\0') != std::string_view::npos)
        return "it is not a satellite measurement file: it holds binary data";
    // Only zero bytes and Ctrl-Z are skipped here, so white space after the last line end also
    // fails the test.
    size_t last = text.find_last_not_of(std::string_view("\0\x1a", 2));
    if (text[last] != '\n') return "the file is cut short: its last line has no line end";
    return "";
}
}  // namespace

// The error state and problem text are reset first, so a document reopened after a failure does
// not keep the earlier reason.
bool CSatData::Open(const std::string& path) {
    openError_ = SatOpenError::None;
    openProblem_.clear();
    path_ = path;
    // A file on the PC is what its extension says; a name like "x.lmp.bak" is a copy, not a scan.
    SetKind(SatKindOfExtension(path));
    // Kinds without a report stop here before any file is read.
    if (!SatKindReport(kind_)) {
        Note("Note", kMsgNoReport);
        openError_ = SatOpenError::NoReport;
        openProblem_ = "no report is defined for this kind of file";
        return false;
    }
    // Sets the Damaged state with its reason and returns false, so each class can return through
    // it directly.
    auto damaged = [&](std::string why) {
        openError_ = SatOpenError::Damaged;
        openProblem_ = std::move(why);
        return false;
    };
    switch (class_) {
        case kSatClassTransponders: {
            std::string text;
            // A file that cannot be read leaves openProblem_ empty.
            if (!ReadFileText(path, &text)) {
                openError_ = SatOpenError::CannotOpen;
                return false;
            }
            if (!ReadExport(text)) {
                openError_ = SatOpenError::BadFormat;
                openProblem_ = WithoutPadding(text).empty()
                                   ? "the file is empty"
                                   : "it is not a satellite measurement file: its first line names no format";
                return false;
            }
            // Read first, judged after: the reader takes what it can, but a report of part of
            // the file would present a cut transponder's missing values as measurements.
            if (std::string why = ExportProblem(text); !why.empty()) return damaged(why);
            return true;
        }
        case kSatClassTextTable: {
            // Status -1 counts as unopened only when no rows came in; binary and cut-short files
            // are damaged, and every other status opens.
            const int status = text_->OpenTable(path);
            if (status == -1 && text_->RowCount() == 0) {
                openError_ = SatOpenError::CannotOpen;
                return false;
            }
            if (status == table::TxtTable::kStatusBinary || status == table::TxtTable::kStatusCutShort)
                return damaged(text_->Problem());
            return true;
        }
        case kSatClassTypedTable: {
            const int status = table_->OpenTable(path);
            if (status == table::kTableCannotOpen) {
                openError_ = SatOpenError::CannotOpen;
                return false;
            }
            // A full table (its message shown) and a scan without rows still make a report;
            // any other failed read leaves part of the file unread. A scan without rows ends
            // after its line of column names: one that stops in its headers or its column list
            // lost its rows.
            if (status != table::kTableOk && status != table::kTableTooManyRows &&
                !(status == table::kTableNoData && !table_->CutShort() && table_->ColumnCount() > 0 &&
                  table_->ColumnNamesRead()))
                return damaged(table_->Problem());
            if (!LoadFromTable()) {
                openError_ = SatOpenError::BadFormat;
                openProblem_ = "it is not a satellite measurement table: it has no \"Version\" header";
                return false;
            }
            return true;
        }
        // The converter's result is returned as is, with its own error handling.
        case kSatClassRemoteScan: return ConvertRemoteLimitScan(path);
        default: openError_ = SatOpenError::NoReport; return false;
    }
}

// Tables save through their container (0 is success); exports lower-case only the extension after
// the last dot past the last slash, so "/data/Scan.LMP" is written as "/data/Scan.lmp" and
// "/a.b/scan" is left as it is.
bool CSatData::Save(const std::string& path) {
    bool ok = false;
    std::string target = path;
    if (class_ == kSatClassTypedTable && table_) {
        ok = table_->SaveTable(path) == 0;
    } else if (class_ == kSatClassTextTable && text_) {
        ok = text_->SaveTable(path) == 0;
    } else {
        size_t slash = target.find_last_of('/');
        size_t dot = target.find_last_of('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            for (size_t i = dot; i < target.size(); ++i)
                target[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(target[i])));
        // Never written in place: a failed write keeps the user's file as it was.
        ok = platform::WriteFileAtomic(target, ExportText());
    }
    // A failed save keeps the document marked, so closing still asks to save it. Saved under
    // another name, the document is that file from now on.
    if (ok) {
        // The path changes only on success, so a failed Save As leaves the document on its old
        // file.
        modified_ = false;
        path_ = target;
    }
    return ok;
}

// A Version header of zero, negative or absent rejects the table before any row is read.
bool CSatData::LoadFromTable() {
    if (!table_) return false;
    const table::TblFile& t = *table_;
    long version = t.HeaderInt("Version");
    if (version <= 0) return false;
    formatVersion_ = static_cast<double>(version);
    fileVersion_ = static_cast<int>(version);
    orbit_ = t.HeaderFloat("Orbit");
    SatModelFromWord(t.HeaderText("Model"), &model_);

    // Each entry is -1 for a column absent from this table.
    int col[kValueCount];
    for (int i = 0; i < kValueCount; ++i) col[i] = t.FindColumn(kColumnNames[i]);
    // Rows are appended to any already held, so the reserve adds to the current size.
    trans_.reserve(trans_.size() + static_cast<size_t>(t.RowCount()));
    for (int r = 0; r < t.RowCount(); ++r) {
        double values[kValueCount] = {};
        // Without an Orbit column every row takes the orbit from the header.
        values[kOrbit] = col[kOrbit] >= 0 ? t.CellFloat(r, col[kOrbit]) : orbit_;
        // The name is cut to kNameMax before the transponder number is taken from its first
        // number.
        std::string name = col[kTran] >= 0 ? t.CellText(r, col[kTran]).substr(0, kNameMax) : std::string();
        values[kTran] = FirstNumber(name);
        for (int i = kFreq; i < kValueCount; ++i) {
            if (col[i] < 0) {
                // kMissingColumn, unlike kNone, tells ValueText that the file has no such column
                // at all.
                values[i] = kMissingColumn;
                continue;
            }
            if (IsMeasuredValue(i) && CellHoldsNone(t, r, col[i])) {
                values[i] = kNone;
                continue;
            }
            // Only these columns can hold the special texts; the others are plain numbers.
            const int type = t.ColumnType(col[i]);
            // Only the code-rate column and int16, level and string columns can hold the special
            // texts, so only they are read as text.
            if (i != kCodRate && type != table::kInt16 && type != table::kLevel && type != table::kString) {
                values[i] = t.CellFloat(r, col[i]);
                continue;
            }
            std::string text = t.CellText(r, col[i]);
            // An ordinary int16 cell is parsed from its text here, since the special-text tests
            // below do not apply.
            if (type == table::kInt16 && text != "Under" && text != "Over" && text != ".") {
                values[i] = ScanDouble(text);  // the floating value of the file form, as CellFloat
                continue;
            }
            if (text == "Under") {
                values[i] = kUnder;
            } else if (text == "Over") {
                values[i] = kOver;
            } else if (text == ".") {
                values[i] = kNoValue;
            } else if (i == kCodRate) {
                // Leading spaces are stripped and the text upper-cased before lookup, so " 3/4"
                // and "3/4" share one index.
                size_t b = text.find_first_not_of(' ');
                std::string upper = b == std::string::npos ? std::string() : text.substr(b);
                for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                values[i] = CodeRateIndex(upper);
            } else {
                values[i] = t.CellFloat(r, col[i]);
            }
        }
        // The row index lets AddTransponderRow read the band from the table's own Band column.
        AddTransponderRow(name, values, r);
    }
    // Sorting must come first: BuildGroups finds group starts by comparing neighbouring rows, and
    // ComputeSummary(0) takes every orbit.
    SortTransponders();
    BuildGroups();
    ComputeSummary(0);
    // Cleared after loading because AddTransponderRow marks the document modified for each row.
    modified_ = false;
    return true;
}

// Returns false only on Cancel. With no prompter the answer is No, so the document closes unsaved;
// Yes runs the save command if one was set, otherwise Save on the current path.
bool CSatData::SaveModified() {
    if (!modified_) return true;
    platform::Answer a = prompter_ ? prompter_->Show(kSaveTitle, kMsgSaveSat, platform::Buttons::YesNoCancel,
                                                     platform::Icon::Warning)
                                   : platform::Answer::No;
    if (a == platform::Answer::Cancel) return false;
    if (a == platform::Answer::Yes) {
        if (saveCommand_) {
            saveCommand_();
        } else {
            Save(path_);
        }
    }
    return true;
}

// ---- Pairs ---------------------------------------------------------------------------------

void CSatData::AddInfoPair(const std::string& name, const std::string& value) {
    // Pairs go to the active container; the own list holds at most kPairMax, and a pair dropped
    // past that also leaves fileVersion_ untouched.
    if (class_ == kSatClassTextTable && text_) {
        text_->AddPair(name, value);
    } else if (class_ == kSatClassTypedTable && table_) {
        table_->AddHeader(name, value);
    } else if (static_cast<int>(pairs_.size()) < kPairMax) {
        pairs_.push_back({name, value});
    } else {
        return;
    }
    // strtol reads the leading digits, so a Version value without any gives 0.
    if (name == "Version") fileVersion_ = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

// A typed table answers from its headers; otherwise the first pair with that name wins, and -1
// means none.
int CSatData::PairIndex(std::string_view name) const {
    if (table_) return table_->FindHeader(name);
    for (size_t i = 0; i < pairs_.size(); ++i)
        if (pairs_[i].name == name) return static_cast<int>(i);
    return -1;
}

std::string CSatData::PairValue(std::string_view name) const {
    if (table_) return table_->HeaderText(name);
    int i = PairIndex(name);
    return i >= 0 ? pairs_[static_cast<size_t>(i)].value : std::string();
}

std::string CSatData::PairValueAt(int index) const {
    if (table_) return table_->HeaderValue(index);
    return index >= 0 && index < static_cast<int>(pairs_.size()) ? pairs_[static_cast<size_t>(index)].value
                                                                 : std::string();
}

int CSatData::PairCount() const {
    return table_ ? table_->HeaderCount() : static_cast<int>(pairs_.size());
}

std::string CSatData::PairNameAt(int index) const {
    if (table_)
        return table_->Header(index) ? std::string(table_->Header(index)->name.data()) : std::string();
    return index >= 0 && index < static_cast<int>(pairs_.size()) ? pairs_[static_cast<size_t>(index)].name
                                                                 : std::string();
}

long CSatData::LnbCount() const {
    // Without a typed table one LNB and one band are assumed.
    return table_ ? table_->HeaderInt("nLnbs") : 1;
}
long CSatData::BandCount() const {
    return table_ ? table_->HeaderInt("nBands") : 1;
}

// ---- Containers ----------------------------------------------------------------------------

int CSatData::AddTableColumn(const std::string& name, int type, int length, int places) {
    if (text_)
        return text_->AddColumn(name, type, static_cast<uint8_t>(length), static_cast<uint8_t>(places));
    // Returns -1 when the document has no table container.
    if (table_) return table_->AddColumn(name, type, length, places, table::kNoEnum);
    return -1;
}

int CSatData::AddTableRow(const uint8_t* bytes, size_t len) {
    if (text_) return text_->AddRecord(bytes, len);
    // A null byte pointer is passed on as an empty span.
    if (table_) return table_->AddRecord(std::span<const uint8_t>(bytes, bytes ? len : 0));
    return -1;
}

// Table classes count their container's rows; every other class counts transponders.
int CSatData::RecordCount() const {
    if (class_ == kSatClassTextTable && text_) return text_->RowCount();
    if (class_ == kSatClassTypedTable && table_) return table_->RowCount();
    return TransponderCount();
}

// ---- Transponders --------------------------------------------------------------------------

void CSatData::AddTransponder(std::string_view name, const double values[kValueCount]) {
    AddTransponderRow(name, values, -1);
}

// outOfRange is set only for the indexes from kLevel to kEsNo, when the value lies outside
// -3276..3276; ValueText then shows ".".
void CSatData::AddTransponderRow(std::string_view name, const double values[kValueCount], int row) {
    Transponder& t = trans_.emplace_back();
    for (int i = 0; i < kValueCount; ++i) {
        t.value[i] = values[i];
        t.outOfRange[i] = i >= kLevel && i <= kEsNo && (values[i] < -3276 || values[i] > 3276);
    }
    // A typed-table row takes its band from the Band column; otherwise a frequency below 900 gives
    // band 1, so 750 is band 1 and 11000 band 0.
    int bandCol = table_ && row >= 0 ? table_->FindColumn("Band") : -1;
    if (bandCol >= 0 && row >= 0) {
        t.value[kBand] = static_cast<double>(table_->CellInt(row, bandCol));
    } else {
        // Without a frequency the transponder stays in band 0 with the satellite's others.
        t.value[kBand] = !IsNone(t.value[kFreq]) && t.value[kFreq] < 900 ? 1 : 0;
    }
    t.name = std::string(name.substr(0, kNameMax));
    // Every added row marks the document modified, including rows read by LoadFromTable.
    modified_ = true;
}

const Transponder* CSatData::TransponderAt(int t) const {
    return t >= 0 && t < TransponderCount() ? &trans_[static_cast<size_t>(t)] : nullptr;
}

double CSatData::ValueAt(int t, int index) const {
    const Transponder* p = TransponderAt(t);
    if (!p || index < 0 || index >= kValueCount) return 0;
    // The Manual value is parsed from the name, not taken from the stored value.
    if (index == kManual) return ScanFloat(p->name);
    return p->value[index];
}

const char* CSatData::LockText(int t) const {
    const Transponder* p = TransponderAt(t);
    // Any nonzero lock value reads "LOCK"; an index with no transponder reads "Unlock".
    return p && p->value[kLock] != 0 ? "LOCK" : "Unlock";
}

const char* CSatData::PolarText(int t) const {
    const Transponder* p = TransponderAt(t);
    // A missing transponder gets -1, which falls through to "Error".
    double v = p ? p->value[kPolar] : -1;
    if (v == 0) return "Err";
    if (v == 1) return "H";
    if (v == 2) return "V";
    if (v == 3) return "L";
    if (v == 4) return "R";
    return "Error";
}

const char* CSatData::GradeText(int t) const {
    const Transponder* p = TransponderAt(t);
    double v = p ? p->value[kGrade] : 99;
    if (v == 0) return "FAIL";
    // Files before version 9 call grade 1 "Pass", later ones "Good".
    if (v == 1) return fileVersion_ < 9 ? "Pass" : "Good";
    if (v == 2) return "Low";
    if (v == 3) return "Unknown";
    if (v == -1) return "Fail";
    return ".";
}

int CSatData::LockState(int t) const {
    const Transponder* p = TransponderAt(t);
    if (!p) return 0;
    double v = p->value[kLock];
    int i = ToInt(v);
    // Only whole values 0 to 3 and 31 are kept: 2.5 and 7 both give 0.
    return (static_cast<double>(i) == v && ((i >= 0 && i <= 3) || i == 31)) ? i : 0;
}

int CSatData::PolarSide(int t) const {
    const Transponder* p = TransponderAt(t);
    if (!p) return 0;
    // From version 3 the polarisation decides the side (H and L give 0, V and R give 1); earlier
    // files and other codes use the transponder number's parity, so transponder 7 lands on side 1.
    if (fileVersion_ > 2) {
        double pol = p->value[kPolar];
        if (pol == 1 || pol == 3) return 0;
        if (pol == 2 || pol == 4) return 1;
    }
    return ToInt(p->value[kTran]) & 1;
}

std::string CSatData::ValueText(int t, int index) const {
    const Transponder* p = TransponderAt(t);
    if (!p || index < 0 || index >= kValueCount) return "";
    double v = p->value[index];
    // The name columns are exempt since their text is the name, not the stored double.
    if (IsNone(v) && index != kTran && index != kManual) return ".";
    switch (index) {
        case kTran:
        case kManual: return p->name;
        case kLock: return LockText(t);
        case kPolar: return PolarText(t);
        case kGrade: return GradeText(t);
        case kID: return v != 0 ? "ID" : ".";
        case kSigType: return SignalTypeName(model_, v);
        case kCodRate: {
            // Documents built from records carry the meter's code-rate number, not an index
            // into the names read from files; such a number is shown as it is. A table without
            // the column has no code rate at all.
            if (v == kMissingColumn) return ".";
            int i = ToInt(v);
            // A whole index inside the list prints its name; 2.5 prints "2" and 40 with a shorter
            // list prints "40".
            if (i >= 0 && i < CodeRateCount() && static_cast<double>(i) == v)
                return codeRates_[static_cast<size_t>(i)];
            return std::to_string(i);
        }
        case kBaud: return v == kMissingColumn ? "." : std::to_string(ToLong(v));
        case kLnbV:
        case kLnbI:
            // For the LNB values kNoValue also reads "Under", and values below -1000 are treated
            // as empty.
            if (v == kNoValue || v == kUnder) return "Under";
            if (v == kOver) return "Over";
            if (v < -1000) return ".";
            return FormatValue(index, v);
        default: {
            // The range codes are named before the out-of-range test, which they would fail.
            if (v == kUnder) return "Under";
            if (v == kOver) return "Over";
            // Values outside the range kept by AddTransponderRow print as empty.
            if (p->outOfRange[index]) return ".";
            if (v == kNoValue || v < -1000) return ".";
            std::string s = FormatValue(index, v);
            // The test is on the formatted text, so 998.96 formatted with "%.1f" as "999.0" also
            // prints ".".
            if (s == "999.0" || s == "999") return ".";
            return s;
        }
    }
}

// Mirrors ValueText: true only where ValueText would print a formatted number, so text columns and
// every special code give false.
bool CSatData::HasNumber(int t, int index) const {
    const Transponder* p = TransponderAt(t);
    if (!p || index < 0 || index >= kValueCount) return false;
    const double v = p->value[index];
    if (IsNone(v)) return false;
    switch (index) {
        case kTran:
        case kManual:
        case kLock:
        case kPolar:
        case kGrade:
        case kID:
        case kSigType:
        case kCodRate: return false;
        case kBaud: return v != kMissingColumn;
        case kLnbV:
        case kLnbI: return v != kNoValue && v != kUnder && v != kOver && v >= -1000;
        default:
            if (v == kUnder || v == kOver || p->outOfRange[index] || v == kNoValue || v < -1000) return false;
            // Only a value this close to 999 can print as the "999" that stands for no reading.
            if (std::fabs(v - 999) < 1) {
                const std::string s = FormatValue(index, v);
                return s != "999.0" && s != "999";
            }
            return true;
    }
}

// Known texts keep their first index; new ones are appended up to kCodeRateMax. Past that a single
// "Error" entry is added at index kCodeRateMax and every further new text gets it, so the order
// rows are read in decides the indexes.
int CSatData::CodeRateIndex(std::string_view text) {
    for (size_t i = 0; i < codeRates_.size() && i < static_cast<size_t>(kCodeRateMax); ++i)
        if (codeRates_[i] == text) return static_cast<int>(i);
    if (codeRates_.size() < static_cast<size_t>(kCodeRateMax)) {
        codeRates_.emplace_back(text);
        return CodeRateCount() - 1;
    }
    if (codeRates_.size() == static_cast<size_t>(kCodeRateMax)) codeRates_.emplace_back("Error");
    return kCodeRateMax;
}

const std::string& CSatData::CodeRateName(int i) const {
    // A static empty string lets an out-of-range index still return a reference.
    static const std::string empty;
    return i >= 0 && i < CodeRateCount() ? codeRates_[static_cast<size_t>(i)] : empty;
}

void CSatData::SortTransponders() {
    // A stable sort gives the order the insertion sort of the stored files' era gives, without
    // its quadratic cost on large scans.
    // Indexes are sorted (a stable sort gives the order of the stored files' insertion sort
    // without its quadratic cost) and the records then moved into place along the cycles of the
    // permutation, so no second copy of a large list is made.
    std::vector<int> order(trans_.size());
    // order[i] is the original position of the record that belongs at position i after sorting.
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [this](int ia, int ib) {
        const Transponder& a = trans_[static_cast<size_t>(ia)];
        const Transponder& b = trans_[static_cast<size_t>(ib)];
        // Keys are band, then orbit, then transponder number; orbit and number go through Compare
        // so NaNs sort last.
        int ba = ToInt(a.value[kBand]), bb = ToInt(b.value[kBand]);
        if (ba != bb) return ba < bb;
        int c = Compare(a.value[kOrbit], b.value[kOrbit]);
        if (c != 0) return c < 0;
        return Compare(a.value[kTran], b.value[kTran]) < 0;
    });
    // Each cycle is walked once and its entries marked -1 as done. For order [2,0,1]: slot 0 takes
    // record 2, slot 2 takes record 1, then slot 1 takes the held record 0.
    for (size_t start = 0; start < order.size(); ++start) {
        if (order[start] < 0 || static_cast<size_t>(order[start]) == start) continue;
        Transponder held = std::move(trans_[start]);
        size_t at = start;
        for (;;) {
            size_t from = static_cast<size_t>(order[at]);
            order[at] = -1;
            if (from == start) {
                trans_[at] = std::move(held);
                break;
            }
            trans_[at] = std::move(trans_[from]);
            at = from;
        }
    }
}

void CSatData::BuildGroups() {
    // Only the first ten satellites are recorded as groups; the transponders of any further
    // ones stay in the list and in the report.
    groups_.clear();
    for (size_t i = 0; i < trans_.size(); ++i) {
        const Transponder& t = trans_[i];
        // A group starts where orbit or band changes from the previous row, which relies on the
        // sort having put them together.
        bool start = i == 0 || Compare(t.value[kOrbit], trans_[i - 1].value[kOrbit]) != 0 ||
                     t.value[kBand] != trans_[i - 1].value[kBand];
        if (!start) continue;
        // Groups stop at kGroupMax, as the comment above says.
        if (static_cast<int>(groups_.size()) >= kGroupMax) break;
        groups_.push_back({t.value[kOrbit], ToInt(t.value[kBand])});
    }
}

void CSatData::ComputeSummary(double orbit) {
    summary_ = SatSummary{};
    // Orbits are compared in truncated tenths and 0 takes every transponder: 45.5 gives 455, and a
    // transponder at 45.57 (455.7 truncated to 455) takes part.
    const int want = ToInt(orbit * 10);
    auto takesPart = [&](const Transponder& t) { return want == 0 || ToInt(t.value[kOrbit] * 10) == want; };

    for (int i = 0; i < TransponderCount(); ++i) {
        const Transponder& t = trans_[static_cast<size_t>(i)];
        if (!takesPart(t)) continue;
        const int side = PolarSide(i);
        const int n = ToInt(t.value[kTran]);
        // Extremes use any nonzero lock value and only readings HasNumber accepts, kept per
        // polarisation side and per measure, measure m being value index kLevel + m.
        if (t.value[kLock] != 0) {
            for (int m = 0; m < kMeasureCount; ++m) {
                const int index = kLevel + m;
                if (!HasNumber(i, index)) continue;
                SatExtremes& e = summary_.side[side][m];
                if (t.value[index] < e.min) {
                    e.min = t.value[index];
                    e.minTr = n;
                }
                if (t.value[index] > e.max) {
                    e.max = t.value[index];
                    e.maxTr = n;
                }
            }
        }
        // The locked list uses LockState, which is stricter: a lock value of 5 counts for the
        // extremes above but is not listed.
        if (LockState(i) != 0) summary_.locked.push_back(n);
    }

    // The second pass tracks each side's last level read: coStep is the largest absolute jump
    // between successive levels on one side, crossStep the largest rise from the other side's last
    // level. Side 0 going from 50 to 47 gives a coStep of 3; side 1 at 40 followed by side 0 at 45
    // gives a crossStep of 5, and a fall is never a crossStep.
    bool have[2] = {false, false};
    double prevLevel[2] = {0, 0};
    int prevN[2] = {-1, -1};
    for (int i = 0; i < TransponderCount(); ++i) {
        const Transponder& t = trans_[static_cast<size_t>(i)];
        // A transponder without a level reading has no step to its neighbours: the chain goes on
        // from the last level read, as it does over unlocked ones.
        if (!takesPart(t) || t.value[kLock] == 0 || !HasNumber(i, kLevel)) continue;
        const int s = PolarSide(i), o = 1 - s;
        const double level = t.value[kLevel];
        const int n = ToInt(t.value[kTran]);
        if (have[s] && std::fabs(level - prevLevel[s]) > summary_.coStep[s]) {
            summary_.coStep[s] = std::fabs(level - prevLevel[s]);
            summary_.coFrom[s] = prevN[s];
            summary_.coTo[s] = n;
        }
        if (have[o] && level - prevLevel[o] > summary_.crossStep) {
            summary_.crossStep = level - prevLevel[o];
            summary_.crossFrom = prevN[o];
            summary_.crossTo = n;
        }
        have[s] = true;
        prevLevel[s] = level;
        prevN[s] = n;
    }
    // Set last, so the flag marks a summary both passes have filled.
    summary_.computed = true;
}

}  // namespace satellite
