// Reading typed table files of either layout into the table, line by line, within its fixed
// capacities; a failed read keeps what was read up to that point.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <istream>

#include "platform/trace.h"
#include "table/file_helpers.h"
#include "table/tbl_file.h"
#include "table/tbl_text.h"

namespace table {

using namespace text;

// Hands out the lines of a text or a stream one by one; the line end stays with the line (it is
// white space to every rule that looks at it). A line is valid until the next call. A stream is
// read in pieces into one buffer that grows only for a line longer than it: a table of a few
// hundred kilobytes then never sits in memory whole.
class TblFile::LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text), end_(text.size()) {}
    explicit LineReader(std::istream& in) : in_(&in), buffer_(kPiece, '\0') {}

    bool Next(std::string_view* line) {
        while (true) {
            std::string_view held = text_.substr(pos_, end_ - pos_);
            size_t nl = held.find('\n');
            if (nl != std::string_view::npos) {
                *line = held.substr(0, nl + 1);
                pos_ += nl + 1;
                ++number_;
                return true;
            }
            if (!Refill()) {
                // After the last line end a meter or an old editor may leave zero bytes or a
                // Ctrl-Z: that is padding, not a line.
                if (held.find_first_not_of(std::string_view(" \t\r\v\f\0\x1a", 7)) == std::string_view::npos)
                    return false;
                *line = held;
                pos_ = end_;
                ++number_;
                unterminated_ = true;
                return true;
            }
        }
    }
    // The last line handed out had no line end: the file stops inside it.
    bool Unterminated() const { return unterminated_; }
    // Number (from 1) of the last line handed out.
    int LineNumber() const { return number_; }

private:
    static constexpr size_t kPiece = 32 * 1024;

    // Moves the unfinished line to the front and reads more behind it; false at the end.
    bool Refill() {
        if (!in_ || !*in_) return false;
        size_t kept = end_ - pos_;
        if (kept > 0 && pos_ > 0) std::memmove(buffer_.data(), buffer_.data() + pos_, kept);
        if (kept == buffer_.size()) buffer_.resize(buffer_.size() * 2);
        pos_ = 0;
        in_->read(buffer_.data() + kept, static_cast<std::streamsize>(buffer_.size() - kept));
        end_ = kept + static_cast<size_t>(in_->gcount());
        text_ = std::string_view(buffer_.data(), end_);
        return end_ > kept;
    }

    std::istream* in_ = nullptr;
    std::string buffer_;
    std::string_view text_;
    size_t pos_ = 0;
    size_t end_ = 0;
    int number_ = 0;
    bool unterminated_ = false;
};

namespace {
// A first line with control characters other than white space is no table text (a picture,
// an archive, random bytes): no meter writes those into a table.
bool LooksBinary(std::string_view line) {
    for (char ch : line) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32 && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') return true;
    }
    return false;
}

struct Pair {
    std::string_view name, value;
};

// A header line as a pair: it must hold a TAB; the name lies before the first one, the value
// after it without leading white space, and the value must not hold another TAB.
bool ParsePair(std::string_view line, Pair* p) {
    line = TrimRight(line);
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    p->name = TrimLeft(line.substr(0, tab));
    p->value = TrimLeft(line.substr(tab + 1));
    return p->value.find('\t') == std::string_view::npos;
}
}  // namespace

int TblFile::OpenTable(const std::string& path) {
    if (!FileExists(path)) return kTableCannotOpen;
    std::ifstream in(path, std::ios::binary);
    if (!in) return kTableCannotOpen;
    path_ = path;
    fileDate_ = FileDateText(path);
    return ReadTable(in);
}

int TblFile::ReadTable(std::istream& in) {
    LineReader reader(in);
    return ReadLines(reader);
}

int TblFile::ReadTableText(std::string_view text) {
    LineReader reader(text);
    return ReadLines(reader);
}

int TblFile::ReadLines(LineReader& reader) {
    status_ = kTableOk;
    cutShort_ = emptyFile_ = binaryStart_ = namesRead_ = false;
    problemLine_ = 0;
    rowCount_ = headerCount_ = columnCount_ = enumCount_ = recordLength_ = 0;
    tableNumber_ = 1;
    LevelUnits fileUnits = fileUnits_;
    std::string_view line;
    bool reachedEnd = false;

    // Header section.
    bool first = true;
    bool more = true;
    while (true) {
        if (!reader.Next(&line)) {
            more = false;
            emptyFile_ = first;
            break;
        }
        cutShort_ = reader.Unterminated();
        problemLine_ = reader.LineNumber();
        line = TrimLeft(line);
        if (line.empty()) {
            status_ = kTableEmptyHeaderLine;
            return status_;
        }
        if (first) {
            first = false;
            if (!StartsWith(line, "Table")) {
                if (!StartsWith(line, "StartFreq")) {
                    // A picture or an archive may begin with a line of plain letters (a PNG
                    // does): its next few lines tell.
                    binaryStart_ = LooksBinary(line);
                    for (int more = 0; more < 4 && !binaryStart_ && reader.Next(&line); ++more)
                        binaryStart_ = LooksBinary(line);
                    status_ = kTableBadFirstLine;
                    return status_;
                }
                AddHeader("Table", "0");
                tableNumber_ = 0;
            }
        }
        if (StartsWith(line, "Column\tType")) break;
        if (headerCount_ >= kMaxHeaders) {
            status_ = kTableTooManyHeaders;
            return status_;
        }
        Pair p;
        if (!ParsePair(line, &p)) {
            status_ = kTableBadHeaderLine;
            return status_;
        }
        LevelUnits u;
        if (p.name == "Units" && LevelUnitsFromName(p.value, &u)) fileUnits = u;
        if (p.name == "Table") {
            tableNumber_ = AtoI(p.value);
        } else {
            AddHeader(p.name, p.value);
        }
        if (tableNumber_ == 0 && StartsWith(line, "Offset")) break;
    }
    fileUnits_ = fileUnits;

    // Column section.
    if (more) {
        while (true) {
            if (!reader.Next(&line)) {
                more = false;
                break;
            }
            cutShort_ = reader.Unterminated();
            problemLine_ = reader.LineNumber();
            if (TrimLeft(line).empty()) break;
            if (columnCount_ >= kMaxColumns) {
                status_ = kTableTooManyColumns;
                return status_;
            }
            ParseColumnLine(line);
        }
    }
    if (recordLength_ % 2 != 0) ++recordLength_;
    if (recordLength_ > kRecordSize) recordLength_ = kRecordSize;
    if (tableNumber_ == 0 && columnCount_ > 0 && FieldText(columns_[0].name) == "LEVEL")
        columns_[0].type = kLevel;

    FitStride();

    // The column-name line is not needed: every column carries its name.
    if (more && !reader.Next(&line)) more = false;
    if (more) {
        cutShort_ = reader.Unterminated();
        namesRead_ = true;
    }

    // Data section.
    while (more) {
        if (!reader.Next(&line)) break;
        line = TrimRight(line);
        if (line.empty()) continue;
        if (reader.Unterminated()) {
            // The last row stops part-way: its missing cells (or the digits cut off its last
            // cell) would be shown as values the file never held.
            cutShort_ = true;
            problemLine_ = reader.LineNumber();
            status_ = kTableCutShort;
            break;
        }
        if (rowCount_ >= kMaxRows) {
            ReportMessage(kMsgTooManyRows);
            status_ = kTableTooManyRows;
            return status_;
        }
        int row = rowCount_++;
        std::memset(RowPtr(row), 0, static_cast<size_t>(stride_));
        std::string_view rest = line;
        bool used = false;
        for (int c = 0; c < columnCount_; ++c) {
            std::string_view cell;
            if (!used) {
                size_t tab = rest.find('\t');
                if (tab == std::string_view::npos) {
                    cell = TrimLeft(rest);
                    used = true;
                } else {
                    cell = TrimLeft(rest.substr(0, tab));
                    rest = rest.substr(tab + 1);
                }
            }
            SetCellFromText(row, c, cell);
        }
    }
    reachedEnd = status_ == kTableOk;

    if (reachedEnd) {
        displayUnits_ = fileUnits_;
        if (rowCount_ == 0) status_ = kTableNoData;
    }
    return status_;
}

void TblFile::ParseColumnLine(std::string_view line) {
    line = TrimRight(line);
    std::string_view fields[5];
    int n = 0;
    bool skippedCol = false;
    while (n < 5) {
        size_t tab = line.find('\t');
        std::string_view f = TrimLeft(line.substr(0, tab));
        bool last = tab == std::string_view::npos;
        if (tableNumber_ == 0 && n == 0 && !skippedCol && StartsWith(f, "Col")) {
            skippedCol = true;
        } else {
            // The enumeration list is the rest of the line.
            fields[n] = n == 4 ? TrimLeft(line) : f;
            ++n;
        }
        if (last) break;
        line = line.substr(tab + 1);
    }
    int type = TypeFromShortName(fields[1], AtoI(fields[2]));
    int length = std::clamp(AtoI(fields[2]), 0, 255);
    int places = std::clamp(AtoI(fields[3]), 0, 255);

    TblColumn& col = columns_[static_cast<size_t>(columnCount_)];
    col = TblColumn{};
    col.type = type;
    col.length = static_cast<uint8_t>(length);
    col.places = static_cast<uint8_t>(places);
    col.offset = recordLength_;
    SetField(col.name, fields[0]);
    int index = columnCount_++;
    recordLength_ += length;

    if (type == kEnum) {
        col.firstEnum = enumCount_ < kMaxEnums ? static_cast<uint8_t>(enumCount_) : kNoEnum;
        std::string_view rest = fields[4];
        for (int i = 0; i < places && !rest.empty(); ++i) {
            int value = AtoI(rest);
            size_t eq = rest.find('=');
            std::string_view name;
            if (eq == std::string_view::npos) {
                rest = {};
            } else {
                rest = rest.substr(eq + 1);
                size_t comma = rest.find(',');
                name = rest.substr(0, comma);
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            }
            if (enumCount_ < kMaxEnums) {
                TblEnum& e = enums_[static_cast<size_t>(enumCount_++)];
                e.column = static_cast<uint8_t>(index);
                e.value = static_cast<uint8_t>(value);
                SetField(e.name, name);
            }
        }
    }
}

}  // namespace table

namespace table {

std::string TblFile::Problem() const {
    const std::string line = std::to_string(problemLine_);
    switch (status_) {
        case kTableOk:
        case kTableCannotOpen: return "";
        case kTableNoData:
            if (emptyFile_) return "the file is empty";
            if (cutShort_) return "the file is cut short: it ends before its first row of data";
            if (columnCount_ == 0) return "the file is cut short: it ends before its list of columns";
            if (!namesRead_) return "the file is cut short: it ends before its line of column names";
            return "it holds no rows of data";
        case kTableBadFirstLine:
            if (binaryStart_) return "it is not a table file: it holds binary data";
            return "it is not a table file: its first line begins neither with \"Table\" nor with "
                   "\"StartFreq\"";
        case kTableEmptyHeaderLine:
            return "line " + line + " is empty, where a header (a name and a value) belongs";
        case kTableTooManyHeaders: return "it has more than 64 headers";
        case kTableBadHeaderLine:
            if (cutShort_) return "the file is cut short: it ends inside its headers, on line " + line;
            return "line " + line + " is no header: a header is a name, a TAB and a value";
        case kTableTooManyColumns: return "it has more than 200 columns";
        case kTableTooManyRows: return "it has more than 2048 rows of data; the first 2048 are read";
        case kTableCutShort:
            return "the file is cut short: it ends inside row " + std::to_string(rowCount_ + 1) + " (line " +
                   line + ")";
        default: return TableStatusName(status_);
    }
}

}  // namespace table
