/*
 * Reads, holds and writes tab-separated text tables in a Viewer or an Updater form. The file
 * layout is name/value pair lines, then a line of column names, then one data row per line. ReadAt
 * parses this into pairs_, names_, rows_ and rowLines_; in the Viewer form it also refuses binary
 * data, notices a last line without a line end, and follows "@name.txt" lines through
 * IncludeSubfile. IncludeSubfile reopens files through OpenAt, sharing one IncludeState that
 * limits depth and the number of files and catches cycles. status_ records the outcome, Problem
 * words it, and Message shows errors only in the Viewer form. WriteTable writes the same layout
 * back out; AddColumn and AddRecord build rows from binary records using the column descriptors.
 */
#include "table/txt_table.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/prompter.h"
#include "platform/text.h"
#include "table/file_helpers.h"

namespace table {
namespace {

using platform::IsSpace;
using platform::StartsWith;
using platform::TrimLeft;
using platform::TrimRight;

// Indexed directly by the type code, so the order must match the codes the descriptors carry.
constexpr const char* kTypeNames[] = {"INT8",   "UINT8",  "INT16", "UINT16", "INT32",
                                      "UINT32", "STRING", "DATE",  "TIME"};
// Must equal the number of names above; TxtTypeName and AddColumn both check type codes against
// it.
constexpr int kTypeCount = 9;

// Both are static, so the references CellText and the name accessors return for out-of-range
// requests stay valid.
const std::string kErr = "Err";
const std::string kEmpty;

// A header line is a pair when it holds a TAB and its value (after the first TAB, without
// leading white space) holds no further TAB.
bool ParsePair(std::string_view line, std::string* name, std::string* value) {
    // E.g. "Site\t  North " gives name "Site" and value "North"; "A\tB\tC" is not a pair.
    line = TrimRight(line);
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    std::string_view v = TrimLeft(line.substr(tab + 1));
    if (v.find('\t') != std::string_view::npos) return false;
    *name = std::string(TrimLeft(line.substr(0, tab)));
    *value = std::string(v);
    return true;
}

// Subfiles are looked for beside the file that names them and nowhere else: names that are
// absolute, that carry a drive, a doubled separator or a ".." segment are refused.
bool SubfileNameAllowed(std::string_view name) {
    // Names starting with a separator are refused here, and names like "C:x.txt" are refused on
    // the next line.
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    if (name.find("//") != std::string_view::npos || name.find("\\\\") != std::string_view::npos)
        return false;
    size_t start = 0;
    // Splits the name on both separators; the condition start <= size also checks the final
    // segment, so "sub/.." and "../x.txt" are refused.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    // The folder keeps its trailing separator so a name can be appended directly; a path without
    // one gives an empty folder.
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string CanonicalPath(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(path, ec);
    // On error the path is returned unchanged, and the cycle check then compares the raw text.
    return ec ? path : p.string();
}

// Reads width bytes at pos as a little-endian value, with bytes past len taken as zero; e.g. 34 12
// with width 2 gives 0x1234.
uint32_t Field(const uint8_t* bytes, size_t len, size_t pos, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        size_t at = pos + static_cast<size_t>(i);
        v = (v << 8) | (at < len ? bytes[at] : 0u);
    }
    return v;
}

std::string IntegerText(long value, int places) {
    char buf[64];
    if (places <= 0) {
        std::snprintf(buf, sizeof buf, "%ld", value);
    } else {
        // Implied decimals are divided out in single precision, as the meters' own tables do.
        int p = places > 9 ? 9 : places;
        // E.g. 12345 with 2 places gives "123.45"; more than 9 places are treated as 9.
        float v = static_cast<float>(value) / std::pow(10.0f, static_cast<float>(p));
        std::snprintf(buf, sizeof buf, "%.*f", p, static_cast<double>(v));
    }
    return buf;
}

// A line with control characters other than white space is no table text (a picture, an
// archive, random bytes).
bool LooksBinary(std::string_view line) {
    for (char ch : line) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Tab, CR, LF, VT, FF and Ctrl-Z are allowed; any other byte below 32 marks the line as
        // binary.
        if (c < 32 && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f' && c != 0x1a) return true;
    }
    return false;
}

// Zero bytes and a Ctrl-Z that end a file are padding from the device or an old editor.
std::string_view TrimPadding(std::string_view l) {
    while (!l.empty() && (l.back() == '\0' || l.back() == '\x1a' || IsSpace(l.back()))) l.remove_suffix(1);
    // Only trailing bytes are removed; padding inside a line is left as it is.
    return l;
}

}  // namespace

const char* TxtTypeName(int32_t type) {
    // A code outside the table gives an empty name.
    return type >= 0 && type < kTypeCount ? kTypeNames[type] : "";
}

TxtTable::TxtTable(TxtForm form, platform::Prompter* prompter) : form_(form), prompter_(prompter) {}

void TxtTable::Message(const char* text) const {
    // The Updater form, and a table with no prompter, never show errors.
    if (form_ == TxtForm::Viewer && prompter_)
        prompter_->Show("Error", text, platform::Buttons::Ok, platform::Icon::Error);
}

int TxtTable::OpenTable(const std::string& path) {
    IncludeState inc;
    return OpenAt(path, inc);
}

int TxtTable::OpenAt(const std::string& path, IncludeState& inc) {
    std::error_code ec;
    // A directory is refused before any state changes.
    if (std::filesystem::is_directory(path, ec)) return -1;
    std::ifstream in(path, std::ios::binary);
    if (!in) return -1;
    // path_ is set before reading so that subfiles are looked up beside this file.
    path_ = path;
    fileDate_ = FileDateText(path);
    // This file stays on the chain only while it is being read, so nested includes can detect a
    // reopen of any file above them.
    inc.chain.push_back(CanonicalPath(path));
    ReadAt(in, inc);
    inc.chain.pop_back();
    // The Updater form reports success whatever status_ holds.
    if (form_ == TxtForm::Updater) return 0;
    if (rows_.empty() && status_ == 0) status_ = -2;
    return status_;
}

void TxtTable::ReadTable(std::istream& in) {
    IncludeState inc;
    // path_ from an earlier open, if any, seeds the chain so a subfile naming this file is caught
    // as a cycle.
    if (!path_.empty()) inc.chain.push_back(CanonicalPath(path_));
    ReadAt(in, inc);
}

void TxtTable::ReadAt(std::istream& in, IncludeState& inc) {
    const bool viewer = form_ == TxtForm::Viewer;
    // Every read starts from empty state, so reading again replaces the table rather than adding
    // to it.
    pairs_.clear();
    names_.clear();
    descs_.clear();
    rows_.clear();
    rowLines_.clear();
    status_ = 0;
    emptyFile_ = false;

    int lineNo = 0;
    std::string line, name, value;
    bool first = true;
    // Bytes no text has, anywhere: a picture or an archive under a table's name is refused
    // rather than printed as rows of noise.
    auto binary = [&](std::string_view l) {
        // Binary lines are only detected in the Viewer form; the Updater form reads them as text.
        if (!viewer || !LooksBinary(l)) return false;
        status_ = kStatusBinary;
        return true;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (binary(line)) return;
        first = false;
        std::string_view l = TrimLeft(line);
        // A blank line ends the pairs section.
        if (l.empty()) break;
        bool pair = ParsePair(l, &name, &value);
        // Pairs beyond PairMax are dropped silently but still count as pair lines.
        if (pair && PairCount() < PairMax()) pairs_.push_back({name, value});
        // Descriptor lines such as those WriteTable writes hold several tabs and so are not pairs;
        // the Viewer skips them instead of treating them as the end of the pairs.
        if (viewer && StartsWith(l, "Col")) continue;
        // The first line that is not a pair ends the section and is discarded; the line after it
        // holds the names.
        if (!pair) break;
    }

    // At end of file the names line is empty, which still yields one empty column name.
    if (std::getline(in, line))
        ++lineNo;
    else
        line.clear();
    if (binary(line)) return;
    std::string_view names = TrimRight(TrimLeft(line));
    for (size_t start = 0;;) {
        size_t tab = names.find('\t', start);
        std::string_view piece =
            names.substr(start, tab == std::string_view::npos ? names.npos : tab - start);
        // Names beyond kColumnMax are dropped.
        if (ColumnCount() < kColumnMax) names_.emplace_back(TrimLeft(piece));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }

    // True only when the file had no line at all.
    emptyFile_ = first;
    const size_t columns = names_.size();
    while (std::getline(in, line)) {
        ++lineNo;
        std::string_view l = TrimRight(line);
        // A maker's description, like a meter's file, may end in a Ctrl-Z or zero bytes.
        if (in.eof()) l = TrimPadding(l);
        if (binary(l)) return;
        if (l.empty()) continue;
        if (viewer && in.eof()) {
            // The last line has no line end: the file stops inside a row, whose missing cells
            // would read as values the file never held.
            status_ = kStatusCutShort;
            break;
        }
        // At the row limit the Updater form stops silently, leaving status_ unchanged.
        if (RowCount() >= kRowMax) {
            if (viewer) {
                Message("Too many rows in table file.");
                status_ = -1;
            }
            break;
        }
        // An include line is a Viewer line starting with '@' that contains ".txt" after that
        // character.
        if (viewer && l[0] == '@' && l.find(".txt", 1) != std::string_view::npos) {
            IncludeSubfile(l, inc);
            // Rows taken from the subfile all get the include line's number.
            rowLines_.resize(rows_.size(), lineNo);
            continue;
        }
        // Each row gets exactly one cell per column; e.g. with 3 columns, "a\tb" gives "a","b",""
        // and "a\tb\tc\td" drops "d". Cells are trimmed on the left only.
        std::vector<std::string> row(columns);
        std::string_view rest = l;
        bool used = false;
        for (size_t c = 0; c < columns && !used; ++c) {
            size_t tab = rest.find('\t');
            row[c] = std::string(TrimLeft(rest.substr(0, tab)));
            if (tab == std::string_view::npos) {
                used = true;
            } else {
                rest = rest.substr(tab + 1);
            }
        }
        rows_.push_back(std::move(row));
        rowLines_.push_back(lineNo);
    }

    // Also reached when every row came from subfiles that added none.
    if (viewer && rows_.empty() && status_ == 0) {
        Message("No data rows or wrong format in file.");
        status_ = -2;
    }
}

std::string TxtTable::Problem() const {
    switch (status_) {
        case 0: return "";
        // Only a -1 caused by the row limit has a text; other causes give an empty string.
        case -1: return RowCount() >= kRowMax ? "it has more rows than the 1000 a table holds" : "";
        case -2:
            if (emptyFile_) return "the file is empty";
            return "it holds no rows of data";
        case kStatusBinary: return "it is not a table file: it holds binary data";
        case kStatusCutShort:
            // The number is one past the rows already stored, counting rows taken from subfiles;
            // e.g. 4 stored rows gives "row 5".
            return "the file is cut short: it ends inside row " + std::to_string(RowCount() + 1);
        default: return "";
    }
}

void TxtTable::IncludeSubfile(std::string_view line, IncludeState& inc) {
    std::string name(line.substr(1));
    TxtTable sub(form_, prompter_);
    // The budget counts every file opened during the whole read and never goes back down; the
    // depth limit counts only files nested inside each other.
    if (SubfileNameAllowed(name) && inc.depth < kSubfileDepthMax && inc.opened < kSubfileBudget) {
        // Backslashes become slashes before the name is joined to this file's folder.
        for (char& ch : name)
            if (ch == '\\') ch = '/';
        std::string full = FolderOf(path_) + name;
        std::string canon = CanonicalPath(full);
        bool cycle = false;
        // Only files still being read count as a cycle, so the same subfile may be included twice
        // one after another, within the budget.
        for (const auto& p : inc.chain) cycle = cycle || p == canon;
        if (!cycle) {
            ++inc.opened;
            ++inc.depth;
            // The subfile's own status and line numbers are not used; only its columns and rows
            // matter here.
            sub.OpenAt(full, inc);
            --inc.depth;
        }
    }
    // A refused or missing subfile has no columns, so it is reported as incompatible, exactly
    // like one whose columns do not match.
    if (sub.ColumnCount() != ColumnCount()) {
        Message("Incompatible subfile, check #of columns.");
        status_ = -2;
        return;
    }
    // Rows are moved out of the subfile table, which is discarded on return.
    for (auto& row : sub.rows_) {
        if (RowCount() >= kRowMax) {
            Message("Too many rows in table file.");
            status_ = -1;
            break;
        }
        rows_.push_back(std::move(row));
    }
}

int TxtTable::SaveTable(const std::string& path) const {
    // Never written in place: a full disk or a failed write keeps the user's file as it was.
    std::ostringstream out;
    WriteTable(out);
    return platform::WriteFileAtomic(path, out.str()) ? 0 : -1;
}

void TxtTable::WriteTable(std::ostream& out) const {
    // Long pairs and cells are written whole: nothing in the format limits their length.
    std::string s;
    // Pairs come first, one per line, in the order they are held.
    for (const auto& p : pairs_) s += p.name + "\t" + p.value + "\r\n";
    if (form_ == TxtForm::Viewer) {
        for (size_t i = 0; i < descs_.size(); ++i) {
            const auto& d = descs_[i];
            char buf[96];
            // E.g. "Col0\tTemp\tINT16\t2\t1"; only the Viewer form writes these lines, and ReadAt
            // skips them again in that form.
            std::snprintf(buf, sizeof buf, "Col%zu\t%s\t%s\t%d\t%d\r\n", i, d.name.c_str(),
                          TxtTypeName(d.type), d.size, d.places);
            s += buf;
        }
    }
    s += "\r\n";
    for (size_t c = 0; c < names_.size(); ++c) {
        if (c) s += '\t';
        s += names_[c];
    }
    s += "\r\n";
    for (const auto& row : rows_) {
        for (size_t c = 0; c < row.size(); ++c) {
            s += row[c];
            // The Updater form ends every cell with a tab, including the last; the Viewer form
            // writes tabs only between cells, e.g. "a\tb\t" against "a\tb".
            if (form_ == TxtForm::Updater || c + 1 < row.size()) s += '\t';
        }
        s += "\r\n";
    }
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

int TxtTable::AddPair(const std::string& name, const std::string& value) {
    // Returns the new pair's index, or -1 when the pair list is full.
    if (PairCount() >= PairMax()) return -1;
    pairs_.push_back({name, value});
    return PairCount() - 1;
}

void TxtTable::SetPair(const std::string& name, const std::string& value) {
    // The first pair with the name gets the new value; otherwise the pair is added, and it is
    // dropped silently when the list is full.
    int i = FindPair(name);
    if (i >= 0) {
        pairs_[static_cast<size_t>(i)].value = value;
    } else {
        AddPair(name, value);
    }
}

int TxtTable::FindPair(std::string_view name) const {
    for (size_t i = 0; i < pairs_.size(); ++i)
        if (pairs_[i].name == name) return static_cast<int>(i);
    return -1;
}

int TxtTable::AddColumn(const std::string& name, int32_t type, uint8_t size, uint8_t places) {
    // The Updater form keeps no descriptors, only the name.
    if (form_ == TxtForm::Updater) return AddColumn(name);
    if (type < 0 || type >= kTypeCount) return -1;
    if (DescriptorCount() >= kColumnMax || ColumnCount() >= kColumnMax) return -1;
    // A size of 2 widens an 8-bit type to the matching 16-bit one. The descriptor's name is cut to
    // kDescNameMax, while names_ keeps the full name.
    if (size == 2 && type == kTxtInt8) type = kTxtInt16;
    if (size == 2 && type == kTxtUint8) type = kTxtUint16;
    descs_.push_back({type, size, places, name.substr(0, kDescNameMax)});
    names_.push_back(name);
    return ColumnCount() - 1;
}

int TxtTable::AddColumn(const std::string& name) {
    if (ColumnCount() >= kColumnMax) return -1;
    names_.push_back(name);
    return ColumnCount() - 1;
}

int TxtTable::FindColumn(std::string_view name) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    return -1;
}

int TxtTable::AddRecord(const uint8_t* bytes, size_t len) {
    // Binary records need descriptors, so they are refused in the Updater form and before any
    // typed column exists.
    if (form_ == TxtForm::Updater || descs_.empty() || RowCount() >= kRowMax) return -1;
    if (!bytes) len = 0;
    std::vector<std::string> row;
    row.reserve(names_.size());
    // pos advances by each descriptor's size whatever its type, so each size must match the
    // field's width for the later fields to line up.
    size_t pos = 0;
    for (const auto& d : descs_) {
        switch (d.type) {
            case kTxtInt8:
                row.push_back(std::to_string(static_cast<int8_t>(Field(bytes, len, pos, 1))));
                break;
            case kTxtUint8: row.push_back(std::to_string(Field(bytes, len, pos, 1))); break;
            case kTxtInt16:
                // The value is sign-extended from 16 bits, e.g. bytes FF FF give -1.
                row.push_back(IntegerText(static_cast<int16_t>(Field(bytes, len, pos, 2)), d.places));
                break;
            case kTxtUint16:
                row.push_back(IntegerText(static_cast<long>(Field(bytes, len, pos, 2)), d.places));
                break;
            case kTxtInt32:
            case kTxtUint32:
                // Both print as signed 32-bit values, as stored files show them.
                row.push_back(IntegerText(static_cast<int32_t>(Field(bytes, len, pos, 4)), d.places));
                break;
            case kTxtString: {
                std::string text;
                for (size_t i = 0; i < d.size; ++i) {
                    size_t at = pos + i;
                    // A string ends at a zero byte, at the descriptor's size or at the end of the
                    // record.
                    if (at >= len || bytes[at] == 0) break;
                    text += static_cast<char>(bytes[at]);
                }
                row.push_back(std::move(text));
                break;
            }
            default: row.push_back("todo"); break;
        }
        pos += d.size;
    }
    // The row is padded with empty cells, or cut, to the number of column names; columns added by
    // name only have no descriptor and get empty cells.
    row.resize(names_.size());
    rows_.push_back(std::move(row));
    return RowCount() - 1;
}

int TxtTable::AddRow(const std::vector<std::string>& texts) {
    // Returns the row count rather than the new index, and the unchanged count when the table is
    // full.
    if (RowCount() >= kRowMax) return RowCount();
    std::vector<std::string> row(names_.size());
    for (size_t c = 0; c < row.size() && c < texts.size(); ++c) row[c] = texts[c];
    rows_.push_back(std::move(row));
    return RowCount();
}

int TxtTable::RowLine(int row) const {
    // Rows added through AddRow or AddRecord have no line number, and 0 is returned for them.
    return row >= 0 && static_cast<size_t>(row) < rowLines_.size() ? rowLines_[static_cast<size_t>(row)] : 0;
}

const std::string& TxtTable::CellText(int row, int column) const {
    if (row < 0 || row >= RowCount()) return kErr;
    const auto& r = rows_[static_cast<size_t>(row)];
    if (column < 0 || static_cast<size_t>(column) >= r.size()) return kErr;
    return r[static_cast<size_t>(column)];
}

int TxtTable::CellInt(int row, int column) const {
    const std::string& t = CellText(row, column);
    // Text without a leading number gives 0, decimals are cut ("123.45" gives 123), and the result
    // is clamped into int range.
    long v = std::strtol(t.c_str(), nullptr, 10);
    if (v > 2147483647L) return 2147483647;
    if (v < -2147483647L - 1) return -2147483647 - 1;
    return static_cast<int>(v);
}

const std::string& TxtTable::PairName(int i) const {
    // An index out of range gives an empty string, as ColumnName does for columns.
    return i >= 0 && i < PairCount() ? pairs_[static_cast<size_t>(i)].name : kEmpty;
}

const std::string& TxtTable::PairValue(int i) const {
    return i >= 0 && i < PairCount() ? pairs_[static_cast<size_t>(i)].value : kEmpty;
}

const std::string& TxtTable::ColumnName(int c) const {
    return c >= 0 && c < ColumnCount() ? names_[static_cast<size_t>(c)] : kEmpty;
}

const TxtColumnDesc* TxtTable::Descriptor(int c) const {
    return c >= 0 && c < DescriptorCount() ? &descs_[static_cast<size_t>(c)] : nullptr;
}

}  // namespace table
