#include "table/tbl_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/prompter.h"
#include "platform/trace.h"
#include "table/file_helpers.h"

namespace table {

namespace {

constexpr const char* kLongNames[kTypeCount] = {"INT8",   "UINT8", "INT16", "UINT16", "INT32", "UINT32",
                                                "STRING", "DATE",  "TIME",  "FLOAT",  "ENUM",  "LEVEL"};
constexpr const char* kShortNames[kTypeCount] = {"Int",  "Uint", "Int",  "Uint",  "Int",  "Uint",
                                                 "Char", "Date", "Time", "Float", "Enum", "Level"};
// Instrument codes are positions in this list.
constexpr const char* kInstrumentNames[8] = {"Char", "Int", "Float", "Date", "Time", "Uint", "Enum", "Level"};

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view LStrip(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    return s.substr(i);
}

std::string_view RStrip(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && IsSpace(s[n - 1])) --n;
    return s.substr(0, n);
}

bool StartsWith(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// A zero-terminated fixed field as text (it may also be full without a terminator).
template <size_t N>
std::string_view FieldText(const std::array<char, N>& f) {
    size_t n = 0;
    while (n < N && f[n] != '\0') ++n;
    return std::string_view(f.data(), n);
}

// Stores at most N-1 characters so the field always ends with a zero byte; a zero byte in the
// text ends it, as it would in the meter's C strings.
template <size_t N>
void SetField(std::array<char, N>& f, std::string_view s) {
    f.fill('\0');
    size_t n = std::min(s.size(), N - 1);
    for (size_t i = 0; i < n && s[i] != '\0'; ++i) f[i] = s[i];
}

// The text of a record from byte `from` up to its first zero byte, at most `max` bytes.
std::string_view RecordText(std::span<const uint8_t> r, size_t from, size_t max) {
    if (from >= r.size()) return {};
    size_t end = std::min(r.size(), from + max);
    size_t n = from;
    while (n < end && r[n] != 0) ++n;
    return std::string_view(reinterpret_cast<const char*>(r.data() + from), n - from);
}

// strtol-like: optional white space and sign, then digits; saturates instead of overflowing.
// False when there is no digit.
bool LeadingLong(std::string_view s, long* out) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    constexpr long kMax = std::numeric_limits<long>::max();
    long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        int d = s[i] - '0';
        v = v > (kMax - d) / 10 ? kMax : v * 10 + d;
    }
    *out = neg ? -v : v;
    return true;
}

long AtoL(std::string_view s) {
    long v = 0;
    return LeadingLong(s, &v) ? v : 0;
}

int AtoI(std::string_view s) {
    long v = AtoL(s);
    return static_cast<int>(
        std::clamp<long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// atof-like, independent of the process locale (the GUI sets one with a decimal comma).
bool LeadingDouble(std::string_view s, double* out) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i < s.size() && s[i] == '+') {
        ++i;
        if (i < s.size() && s[i] == '-') return false;
    }
    double v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // As strtod: too large saturates, too small becomes zero.
        std::string_view num(s.data() + i, static_cast<size_t>(r.ptr - (s.data() + i)));
        size_t e = num.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < num.size() && num[e + 1] == '-';
        bool neg = !num.empty() && num[0] == '-';
        *out = tiny ? (neg ? -0.0 : 0.0) : (neg ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
    if (r.ec != std::errc()) return false;
    *out = v;
    return true;
}

double AtoF(std::string_view s) {
    double v = 0;
    return LeadingDouble(s, &v) ? v : 0.0;
}

// The scaled integer of a cell text: the digits before "." followed by exactly `places`
// characters after it (cut, or padded with "0"), read as a leading integer. Extra decimals are
// cut, not rounded.
long ScaledInteger(std::string_view text, int places) {
    if (text.empty() || !std::strchr("0123456789-+.", text[0])) return 0;
    size_t dot = text.find('.');
    std::string_view before = text.substr(0, dot);
    std::string_view after = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // Walks the virtual concatenation; the number ends at its first non-digit.
    size_t total = before.size() + static_cast<size_t>(places);
    auto at = [&](size_t k) -> char {
        if (k < before.size()) return before[k];
        k -= before.size();
        return k < after.size() ? after[k] : '0';
    };
    size_t k = 0;
    while (k < total && IsSpace(at(k))) ++k;
    bool neg = false;
    if (k < total && (at(k) == '-' || at(k) == '+')) neg = at(k++) == '-';
    if (k >= total || at(k) < '0' || at(k) > '9') return 0;
    constexpr long kMax = std::numeric_limits<long>::max();
    long v = 0;
    for (; k < total; ++k) {
        char c = at(k);
        if (c < '0' || c > '9') break;
        int d = c - '0';
        v = v > (kMax - d) / 10 ? kMax : v * 10 + d;
    }
    return neg ? -v : v;
}

// Fixed-point text of v with p places: at least p + 1 digits, "." before the last p.
std::string FixedPoint(int64_t v, int p) {
    char digits[32];
    uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    auto r = std::to_chars(digits, digits + sizeof digits, a);
    size_t n = static_cast<size_t>(r.ptr - digits);
    std::string out;
    out.reserve(n + static_cast<size_t>(p) + 3);
    if (v < 0) out.push_back('-');
    size_t want = static_cast<size_t>(p) + 1;
    if (n < want) out.append(want - n, '0');
    out.append(digits, n);
    if (p > 0) out.insert(out.size() - static_cast<size_t>(p), 1, '.');
    return out;
}

// printf "%.*f" / "%.*E" without the process locale.
std::string FormatFloat(double v, int places, bool exponent) {
    char buf[512];
    auto r = exponent ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, places)
                      : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, places);
    if (r.ec != std::errc()) return "0";
    std::string s(buf, r.ptr);
    if (exponent) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// Reads three numbers separated by `sep` ("%hd/%hd/%hd"); numbers that are missing stay 0.
void ThreeShorts(std::string_view text, char sep, int16_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        std::string_view rest = text.substr(pos);
        size_t k = 0;
        while (k < rest.size() && IsSpace(rest[k])) ++k;
        size_t start = k;
        if (k < rest.size() && (rest[k] == '-' || rest[k] == '+')) ++k;
        size_t digits = k;
        while (k < rest.size() && rest[k] >= '0' && rest[k] <= '9') ++k;
        if (k == digits) return;
        out[i] = static_cast<int16_t>(AtoL(rest.substr(start, k - start)));
        pos += k;
        if (i < 2) {
            if (pos >= text.size() || text[pos] != sep) return;
            ++pos;
        }
    }
}

// Tab, CR and LF inside a name or text would break the line structure of the written file.
std::string Printable(std::string_view s, bool commaToo = false) {
    std::string out(s);
    for (char& c : out) {
        if (c == '\t' || c == '\r' || c == '\n' || (commaToo && c == ',')) c = ' ';
    }
    return out;
}

void PutLE(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetLE(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

}  // namespace

// ---- Free functions -----------------------------------------------------------------------------

const char* TypeName(int type) {
    return type >= 0 && type < kTypeCount ? kLongNames[type] : "";
}

const char* TypeShortName(int type) {
    return type >= 0 && type < kTypeCount ? kShortNames[type] : "";
}

int InstrumentTypeCode(int type) {
    const char* s = TypeShortName(type);
    for (int i = 0; i < 8; ++i) {
        if (std::strcmp(s, kInstrumentNames[i]) == 0) return i;
    }
    return 0;
}

namespace {
int SizedInt(bool isUnsigned, int length) {
    if (length >= 4) return isUnsigned ? kUint32 : kInt32;
    if (length >= 2) return isUnsigned ? kUint16 : kInt16;
    return isUnsigned ? kUint8 : kInt8;
}
}  // namespace

int TypeFromShortName(std::string_view name, int length) {
    if (name == "Char") return kString;
    if (name == "Int") return SizedInt(false, length);
    if (name == "Uint") return SizedInt(true, length);
    if (name == "Float") return kFloat;
    if (name == "Date") return kDate;
    if (name == "Time") return kTime;
    if (name == "Enum") return kEnum;
    if (name == "Level") return kLevel;
    for (int t = 0; t < kTypeCount; ++t) {
        if (name == kLongNames[t]) return t;
    }
    return kString;
}

int TypeFromShortName(int instrumentCode, int length) {
    if (instrumentCode < 0 || instrumentCode >= 8) return kString;
    return TypeFromShortName(kInstrumentNames[instrumentCode], length);
}

const char* TableStatusMessage(int status) {
    switch (status) {
        case kTableNoData:
            return kMsgNoData;
        case kTableTooManyRows:
            return kMsgTooManyRows;
        default:
            return "";
    }
}

const char* TableStatusName(int status) {
    switch (status) {
        case kTableOk:
            return "read completely";
        case kTableCannotOpen:
            return "the file cannot be opened";
        case kTableNoData:
            return "no data row";
        case kTableBadFirstLine:
            return "first line begins neither with Table nor with StartFreq";
        case kTableEmptyHeaderLine:
            return "empty line in the header section";
        case kTableTooManyHeaders:
            return "more than 64 headers";
        case kTableBadHeaderLine:
            return "header line that is not a name and value pair";
        case kTableTooManyColumns:
            return "more than 200 columns";
        case kTableTooManyRows:
            return "more than 2048 data rows";
        default:
            return "unknown status";
    }
}

bool TblInfoRecord::Supported() const {
    return headerCount <= kMaxHeaders && columnCount <= kMaxColumns && recordLength <= kRecordSize &&
           tableNumber < 4;
}

TblInfoRecord ParseInfoRecord(std::span<const uint8_t> r) {
    auto at = [&](size_t i) -> int { return i < r.size() ? r[i] : 0; };
    TblInfoRecord info;
    info.headerCount = at(0);
    info.columnCount = at(1);
    info.recordLength = at(2);
    info.tableNumber = at(3);
    info.enumCount = at(4) == 0xFF ? 0 : at(4);
    return info;
}

// ---- TblFile ------------------------------------------------------------------------------------

TblFile::TblFile() = default;

void TblFile::ReportMessage(const char* text) const {
    platform::trace("TblFile: %s\n", text);
    if (prompter_) prompter_->Show("Error", text, platform::Buttons::Ok, platform::Icon::Error);
}

int TblFile::OpenTable(const std::string& path) {
    if (!FileExists(path)) return kTableCannotOpen;
    std::ifstream in(path, std::ios::binary);
    if (!in) return kTableCannotOpen;
    path_ = path;
    fileDate_ = FileDateText(path);
    return ReadTable(in);
}

int TblFile::ReadTable(std::istream& in) {
    // Whole-buffer reads: the stream may be a file of several hundred kilobytes.
    std::string text;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (!in) break;
    }
    return ReadLines(text);
}

int TblFile::ReadTableText(std::string_view text) {
    return ReadLines(text);
}

namespace {
// Hands out the lines of a text one by one; the line end stays with the line (it is white space
// to every rule that looks at it).
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    bool Next(std::string_view* line) {
        if (pos_ >= text_.size()) return false;
        size_t nl = text_.find('\n', pos_);
        size_t end = nl == std::string_view::npos ? text_.size() : nl + 1;
        *line = text_.substr(pos_, end - pos_);
        pos_ = end;
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

struct Pair {
    std::string_view name, value;
};

// A header line as a pair: it must hold a TAB; the name lies before the first one, the value
// after it without leading white space, and the value must not hold another TAB.
bool ParsePair(std::string_view line, Pair* p) {
    line = RStrip(line);
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    p->name = LStrip(line.substr(0, tab));
    p->value = LStrip(line.substr(tab + 1));
    return p->value.find('\t') == std::string_view::npos;
}
}  // namespace

int TblFile::ReadLines(std::string_view text) {
    status_ = kTableOk;
    rowCount_ = headerCount_ = columnCount_ = enumCount_ = recordLength_ = 0;
    tableNumber_ = 1;
    LevelUnits fileUnits = fileUnits_;
    LineReader reader(text);
    std::string_view line;
    bool reachedEnd = false;

    // Header section.
    bool first = true;
    bool more = true;
    while (true) {
        if (!reader.Next(&line)) {
            more = false;
            break;
        }
        line = LStrip(line);
        if (line.empty()) {
            status_ = kTableEmptyHeaderLine;
            return status_;
        }
        if (first) {
            first = false;
            if (!StartsWith(line, "Table")) {
                if (!StartsWith(line, "StartFreq")) {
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
            if (LStrip(line).empty()) break;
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

    // The column-name line is not needed: every column carries its name.
    if (more && !reader.Next(&line)) more = false;

    // Data section.
    while (more) {
        if (!reader.Next(&line)) break;
        line = RStrip(line);
        if (line.empty()) continue;
        if (rowCount_ >= kMaxRows) {
            ReportMessage(kMsgTooManyRows);
            status_ = kTableTooManyRows;
            return status_;
        }
        int row = rowCount_++;
        std::memset(&records_[static_cast<size_t>(row) * kRecordSize], 0, kRecordSize);
        std::string_view rest = line;
        bool used = false;
        for (int c = 0; c < columnCount_; ++c) {
            std::string_view cell;
            if (!used) {
                size_t tab = rest.find('\t');
                if (tab == std::string_view::npos) {
                    cell = LStrip(rest);
                    used = true;
                } else {
                    cell = LStrip(rest.substr(0, tab));
                    rest = rest.substr(tab + 1);
                }
            }
            SetCellFromText(row, c, cell);
        }
    }
    reachedEnd = true;

    if (reachedEnd) {
        displayUnits_ = fileUnits_;
        if (rowCount_ == 0) status_ = kTableNoData;
    }
    return status_;
}

void TblFile::ParseColumnLine(std::string_view line) {
    line = RStrip(line);
    std::string_view fields[5];
    int n = 0;
    bool skippedCol = false;
    while (n < 5) {
        size_t tab = line.find('\t');
        std::string_view f = LStrip(line.substr(0, tab));
        bool last = tab == std::string_view::npos;
        if (tableNumber_ == 0 && n == 0 && !skippedCol && StartsWith(f, "Col")) {
            skippedCol = true;
        } else {
            // The enumeration list is the rest of the line.
            fields[n] = n == 4 ? LStrip(line) : f;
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

int TblFile::SaveTable(const std::string& path) const {
    // Never written in place: a full disk or a failed write keeps the user's file as it was.
    std::ostringstream out;
    WriteTable(out);
    return platform::WriteFileAtomic(path, out.str()) ? 0 : -1;
}

std::string TblFile::WriteTableText() const {
    std::ostringstream out;
    WriteTable(out);
    return out.str();
}

void TblFile::WriteTable(std::ostream& out) const {
    std::string buf;
    buf.reserve(4096);
    buf += "Table\t";
    buf += std::to_string(kCurrentTableNumber);
    buf += "\r\n";
    for (int i = 0; i < headerCount_; ++i) {
        const TblHeader& h = headers_[static_cast<size_t>(i)];
        if (i == 0 && FieldText(h.name) == "Table") continue;
        buf += Printable(FieldText(h.name));
        buf += '\t';
        buf += Printable(FieldText(h.value));
        buf += "\r\n";
    }
    buf += "Column\tType\tLength\tPlaces\r\n";
    for (int c = 0; c < columnCount_; ++c) {
        const TblColumn& col = columns_[static_cast<size_t>(c)];
        buf += Printable(FieldText(col.name));
        buf += '\t';
        buf += TypeShortName(col.type);
        buf += '\t';
        buf += std::to_string(col.length);
        buf += '\t';
        buf += std::to_string(col.places);
        if (col.type == kEnum) {
            buf += '\t';
            for (int e = 0; e < enumCount_; ++e) {
                const TblEnum& en = enums_[static_cast<size_t>(e)];
                if (en.column != c) continue;
                buf += std::to_string(en.value);
                buf += '=';
                buf += Printable(FieldText(en.name), true);
                buf += ',';
            }
        }
        buf += "\r\n";
    }
    buf += "\r\n";
    for (int c = 0; c < columnCount_; ++c) {
        if (c > 0) buf += '\t';
        buf += Printable(FieldText(columns_[static_cast<size_t>(c)].name));
    }
    buf += "\r\n";
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    for (int r = 0; r < rowCount_; ++r) {
        buf.clear();
        for (int c = 0; c < columnCount_; ++c) {
            if (c > 0) buf += '\t';
            if (columns_[static_cast<size_t>(c)].type == kString)
                buf += Printable(CellText(r, c));
            else
                buf += CellText(r, c);
        }
        buf += "\r\n";
        out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    }
}

// ---- Headers ------------------------------------------------------------------------------------

int TblFile::FindHeader(std::string_view name) const {
    for (int i = 0; i < headerCount_; ++i) {
        if (FieldText(headers_[static_cast<size_t>(i)].name) == name) return i;
    }
    return -1;
}

int TblFile::AddHeader(std::string_view name, std::string_view value) {
    if (headerCount_ >= kMaxHeaders) return -1;
    TblHeader& h = headers_[static_cast<size_t>(headerCount_)];
    SetField(h.name, name);
    SetField(h.value, value);
    return headerCount_++;
}

void TblFile::SetHeader(std::string_view name, std::string_view value) {
    int i = FindHeader(name);
    if (i < 0) {
        AddHeader(name, value);
        return;
    }
    SetField(headers_[static_cast<size_t>(i)].value, value);
}

namespace {
int LookupHeader(const TblFile& t, std::string_view name) {
    int i = t.FindHeader(name);
    if (i < 0 && name.size() >= 2 && name.front() == '[' && name.back() == ']')
        i = t.FindHeader(name.substr(1, name.size() - 2));
    return i;
}
}  // namespace

std::string TblFile::HeaderText(std::string_view name) const {
    if (name == "Units" || name == "[Units]") return LevelUnitsName(displayUnits_);
    int i = LookupHeader(*this, name);
    return i < 0 ? std::string() : HeaderValue(i);
}

long TblFile::HeaderInt(std::string_view name) const {
    int i = LookupHeader(*this, name);
    return i < 0 ? 0 : AtoL(FieldText(headers_[static_cast<size_t>(i)].value));
}

double TblFile::HeaderFloat(std::string_view name) const {
    int i = LookupHeader(*this, name);
    return i < 0 ? 0.0 : AtoF(FieldText(headers_[static_cast<size_t>(i)].value));
}

std::string TblFile::HeaderName(int i) const {
    if (i < 0 || i >= headerCount_) return {};
    return std::string(FieldText(headers_[static_cast<size_t>(i)].name).substr(0, 16));
}

std::string TblFile::HeaderValue(int i) const {
    if (i < 0 || i >= headerCount_) return {};
    return std::string(FieldText(headers_[static_cast<size_t>(i)].value).substr(0, 16));
}

const TblHeader* TblFile::Header(int i) const {
    return i >= 0 && i < headerCount_ ? &headers_[static_cast<size_t>(i)] : nullptr;
}

// ---- Columns ------------------------------------------------------------------------------------

int TblFile::FindColumn(std::string_view name) const {
    for (int c = 0; c < columnCount_; ++c) {
        if (FieldText(columns_[static_cast<size_t>(c)].name) == name) return c;
    }
    return -1;
}

const TblColumn* TblFile::Column(int c) const {
    return c >= 0 && c < columnCount_ ? &columns_[static_cast<size_t>(c)] : nullptr;
}

std::string TblFile::ColumnName(int c) const {
    const TblColumn* col = Column(c);
    return col ? std::string(FieldText(col->name)) : std::string();
}

int TblFile::ColumnType(int c) const {
    const TblColumn* col = Column(c);
    return col ? col->type : -1;
}

int TblFile::ColumnLength(int c) const {
    const TblColumn* col = Column(c);
    return col ? col->length : 0;
}

int TblFile::ColumnPlaces(int c) const {
    const TblColumn* col = Column(c);
    return col ? col->places : 0;
}

int TblFile::ColumnWidth(int c) const {
    const TblColumn* col = Column(c);
    if (!col) return 0;
    int w = 0;
    switch (col->type) {
        case kInt8:
            w = 4;
            break;
        case kUint8:
            w = 3;
            break;
        case kInt16:
            w = 6;
            break;
        case kUint16:
            w = 5;
            break;
        case kInt32:
            w = 11;
            break;
        case kUint32:
            w = 10;
            break;
        case kString:
            w = col->length;
            break;
        case kDate:
            w = 10;
            break;
        case kTime:
            w = 8;
            break;
        case kFloat:
            w = 8;
            break;
        case kLevel:
            w = 6;
            break;
        case kEnum:
            w = 1;
            for (int e = 0; e < enumCount_; ++e) {
                const TblEnum& en = enums_[static_cast<size_t>(e)];
                if (en.column == c) w = std::max(w, static_cast<int>(FieldText(en.name).size()));
            }
            break;
        default:
            break;
    }
    return w + (col->places > 0 ? 1 : 0);
}

int TblFile::AddColumn(std::string_view name, int type, int length, int places, int firstEnum) {
    if (columnCount_ >= kMaxColumns) {
        if (recordLength_ > kRecordSize) recordLength_ = kRecordSize;
        return -1;
    }
    if (length < 0 || length > kRecordSize || type < 0 || type >= kTypeCount) return -1;
    TblColumn& col = columns_[static_cast<size_t>(columnCount_)];
    col = TblColumn{};
    col.type = type;
    col.length = static_cast<uint8_t>(length);
    col.places = static_cast<uint8_t>(std::clamp(places, 0, 255));
    col.offset = recordLength_;
    col.firstEnum = static_cast<uint8_t>(std::clamp(firstEnum, 0, 255));
    SetField(col.name, name);
    recordLength_ = std::min(recordLength_ + length, kRecordSize);
    return columnCount_++;
}

// ---- Enumerations -------------------------------------------------------------------------------

int TblFile::AddEnum(int column, int value, std::string_view name) {
    if (enumCount_ >= kMaxEnums) return 1;
    TblEnum& e = enums_[static_cast<size_t>(enumCount_)];
    e.column = static_cast<uint8_t>(column);
    e.value = static_cast<uint8_t>(value);
    SetField(e.name, name);
    if (column >= 0 && column < columnCount_ && columns_[static_cast<size_t>(column)].firstEnum == kNoEnum)
        columns_[static_cast<size_t>(column)].firstEnum = static_cast<uint8_t>(enumCount_);
    ++enumCount_;
    return 0;
}

const TblEnum* TblFile::Enum(int i) const {
    return i >= 0 && i < enumCount_ ? &enums_[static_cast<size_t>(i)] : nullptr;
}

const char* TblFile::EnumName(int column, int value) const {
    for (int e = 0; e < enumCount_; ++e) {
        const TblEnum& en = enums_[static_cast<size_t>(e)];
        if (en.column == column && en.value == value) return en.name.data();
    }
    return nullptr;
}

// ---- Rows and cells -----------------------------------------------------------------------------

int TblFile::AddRecord(std::span<const uint8_t> bytes) {
    if (rowCount_ >= kMaxRows) return -1;
    uint8_t* rec = &records_[static_cast<size_t>(rowCount_) * kRecordSize];
    std::memset(rec, 0, kRecordSize);
    size_t n = std::min(bytes.size(), static_cast<size_t>(std::clamp(recordLength_, 0, kRecordSize)));
    if (n > 0) std::memcpy(rec, bytes.data(), n);
    return rowCount_++;
}

std::span<const uint8_t> TblFile::RowBytes(int row) const {
    if (row < 0 || row >= rowCount_) return {};
    return std::span<const uint8_t>(&records_[static_cast<size_t>(row) * kRecordSize],
                                    static_cast<size_t>(std::clamp(recordLength_, 0, kRecordSize)));
}

// A field that does not fit in the record (a hostile column list can place one there) has no
// bytes: it reads as zero and ignores writes.
const uint8_t* TblFile::CellPtr(int row, int column, int* length) const {
    *length = 0;
    if (row < 0 || row >= rowCount_ || column < 0 || column >= columnCount_) return nullptr;
    const TblColumn& col = columns_[static_cast<size_t>(column)];
    if (col.offset < 0 || col.offset >= kRecordSize) return nullptr;
    *length = std::min<int>(col.length, kRecordSize - col.offset);
    return &records_[static_cast<size_t>(row) * kRecordSize + static_cast<size_t>(col.offset)];
}

uint8_t* TblFile::CellPtr(int row, int column, int* length) {
    return const_cast<uint8_t*>(static_cast<const TblFile*>(this)->CellPtr(row, column, length));
}

void TblFile::SetCellFromText(int row, int column, std::string_view text) {
    int length = 0;
    uint8_t* cell = CellPtr(row, column, &length);
    if (!cell) return;
    const TblColumn& col = columns_[static_cast<size_t>(column)];
    uint8_t buf[kRecordSize] = {};
    long n = ScaledInteger(text, col.type == kEnum ? 0 : col.places);
    switch (col.type) {
        case kInt8:
        case kUint8:
            buf[0] = static_cast<uint8_t>(n);
            break;
        case kInt16:
        case kLevel: {
            long v = n;
            if (text == ".")
                v = kLevelNone;
            else if (text == "Under" || text == "UNDER")
                v = kLevelUnder;
            else if (text == "Over" || text == "OVER")
                v = kLevelOver;
            PutLE(buf, static_cast<uint64_t>(v), 2);
            break;
        }
        case kUint16:
            PutLE(buf, static_cast<uint64_t>(n), 2);
            break;
        case kInt32:
        case kUint32:
            PutLE(buf, static_cast<uint64_t>(n), 4);
            break;
        case kString: {
            size_t k = std::min(text.size(), static_cast<size_t>(length));
            if (k > 0) std::memcpy(buf, text.data(), k);
            break;
        }
        case kDate: {
            int16_t v[3];
            ThreeShorts(text, '/', v);
            buf[0] = static_cast<uint8_t>(v[0]);
            buf[1] = static_cast<uint8_t>(v[1]);
            PutLE(buf + 2, static_cast<uint16_t>(v[2]), 2);
            break;
        }
        case kTime: {
            int16_t v[3];
            ThreeShorts(text, ':', v);
            for (int i = 0; i < 3; ++i) buf[i] = static_cast<uint8_t>(v[i]);
            break;
        }
        case kFloat: {
            double d = 0;
            LeadingDouble(text, &d);
            float f = std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()
                          ? (d < 0 ? -HUGE_VALF : HUGE_VALF)
                          : static_cast<float>(d);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            PutLE(buf, bits, 4);
            break;
        }
        case kEnum: {
            long v = n;
            for (int e = 0; e < enumCount_; ++e) {
                const TblEnum& en = enums_[static_cast<size_t>(e)];
                if (en.column == column && FieldText(en.name) == text) {
                    v = en.value;
                    break;
                }
            }
            buf[0] = static_cast<uint8_t>(v);
            break;
        }
        default:
            break;
    }
    std::memcpy(cell, buf, static_cast<size_t>(length));
}

int64_t TblFile::CellRaw(int row, int column) const {
    int length = 0;
    const uint8_t* cell = CellPtr(row, column, &length);
    if (!cell) return 0;
    const TblColumn& col = columns_[static_cast<size_t>(column)];
    uint8_t buf[4] = {};
    std::memcpy(buf, cell, static_cast<size_t>(std::min(length, 4)));
    switch (col.type) {
        case kInt8:
            return static_cast<int8_t>(buf[0]);
        case kUint8:
        case kEnum:
            return buf[0];
        case kInt16:
        case kLevel:
            return static_cast<int16_t>(GetLE(buf, 2));
        case kUint16:
            return static_cast<uint16_t>(GetLE(buf, 2));
        case kInt32:
        case kUint32:
            return static_cast<int32_t>(GetLE(buf, 4));
        default:
            return 0;
    }
}

float TblFile::CellFloatRaw(int row, int column) const {
    int length = 0;
    const uint8_t* cell = CellPtr(row, column, &length);
    uint8_t buf[4] = {};
    if (cell) std::memcpy(buf, cell, static_cast<size_t>(std::min(length, 4)));
    uint32_t bits = static_cast<uint32_t>(GetLE(buf, 4));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

std::string TblFile::CellText(int row, int column) const {
    int length = 0;
    const uint8_t* cell = CellPtr(row, column, &length);
    if (!cell && (row < 0 || row >= rowCount_ || column < 0 || column >= columnCount_)) return {};
    const TblColumn& col = columns_[static_cast<size_t>(column)];
    uint8_t buf[4] = {};
    if (cell) std::memcpy(buf, cell, static_cast<size_t>(std::min(length, 4)));
    char tmp[48];
    switch (col.type) {
        case kInt8:
        case kUint8:
        case kUint16:
        case kInt32:
        case kUint32:
            return FixedPoint(CellRaw(row, column), col.places);
        case kInt16:
        case kLevel: {
            int64_t v = CellRaw(row, column);
            if (v == kLevelUnder) return "Under";
            if (v == kLevelOver) return "Over";
            if (v == kLevelNone) return ".";
            return FixedPoint(v, col.places);
        }
        case kString: {
            if (!cell) return {};
            size_t n = 0;
            while (n < static_cast<size_t>(length) && cell[n] != 0) ++n;
            return std::string(reinterpret_cast<const char*>(cell), n);
        }
        case kDate:
            std::snprintf(tmp, sizeof tmp, "%02d/%02d/%04d", buf[0], buf[1],
                          static_cast<int16_t>(GetLE(buf + 2, 2)));
            return tmp;
        case kTime:
            std::snprintf(tmp, sizeof tmp, "%02d:%02d:%02d", buf[0], buf[1], buf[2]);
            return tmp;
        case kFloat: {
            double f = CellFloatRaw(row, column);
            return col.places == 0 ? FormatFloat(f, 2, true) : FormatFloat(f, col.places, false);
        }
        case kEnum:
            return std::to_string(buf[0]);
        default:
            return {};
    }
}

std::string TblFile::DisplayOfRaw(int column, int64_t v) const {
    const TblColumn& col = columns_[static_cast<size_t>(column)];
    switch (col.type) {
        case kInt8:
        case kUint8:
            return FixedPoint(v, col.places);
        case kInt16:
            if (v == kLevelUnder) return "Under";
            if (v == kLevelOver) return "Over";
            if (v == kLevelNone) return "..";
            return FixedPoint(v, col.places);
        case kUint16:
            if (v == kUint16Under) return "Under";
            if (v == kUint16Over) return "Over";
            if (v == kUint16None) return "..";
            return FixedPoint(v, col.places);
        case kInt32:
        case kUint32:
            if (v == kInt32Under) return "Under";
            if (v == kInt32Over) return "Over";
            if (v == kInt32None) return "..";
            return FixedPoint(v, col.places);
        case kLevel:
            if (v == kLevelUnder) return "Under";
            if (v == kLevelOver) return "Over";
            if (v == kLevelNone) return "None";
            return FixedPoint(
                table::LevelFromDbm(table::LevelToDbm(static_cast<int>(v), fileUnits_), displayUnits_),
                col.places);
        default:
            return {};
    }
}

std::string TblFile::CellDisplay(int row, int column) const {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= columnCount_) return {};
    const TblColumn& col = columns_[static_cast<size_t>(column)];
    switch (col.type) {
        case kString:
        case kTime:
            return CellText(row, column);
        case kDate: {
            std::string d = LocaleDate(CellText(row, column));
            if (d.size() > 16) d.resize(16);
            return d;
        }
        case kFloat:
            return FormatFloat(CellFloatRaw(row, column), col.places, false);
        case kEnum: {
            const char* name = EnumName(column, static_cast<int>(CellRaw(row, column)));
            return name ? std::string(name) : std::string("?");
        }
        default:
            return DisplayOfRaw(column, CellRaw(row, column));
    }
}

double TblFile::CellFloat(int row, int column) const {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= columnCount_) return 0.0;
    std::string t = CellText(row, column);
    if (t == "Under") return -1e20;
    double v = AtoF(t);
    if (columns_[static_cast<size_t>(column)].type == kLevel && displayUnits_ != fileUnits_)
        v = ConvertLevel(v);
    return v;
}

long TblFile::CellInt(int row, int column) const {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= columnCount_) return 0;
    std::string t = CellText(row, column);
    if (t == "Under") return kLevelUnder;
    double v = AtoF(t);
    if (!(v == v)) return 0;
    constexpr double kLimit = 9.2e18;
    if (v >= kLimit) return std::numeric_limits<long>::max();
    if (v <= -kLimit) return std::numeric_limits<long>::min();
    return static_cast<long>(v);
}

// "UINT8" and "UINT16" compare unsigned from their own limits (255 / 65535 for the minimum,
// 0 for the maximum); the maximum of "UINT16" skips its no-value code as the signed types skip
// theirs, so an empty cell never wins.
std::string TblFile::ColumnMinText(int c) const {
    const TblColumn* col = Column(c);
    if (!col) return {};
    int64_t start = 0;
    switch (col->type) {
        case kInt8:
            start = 127;
            break;
        case kUint8:
            start = 255;
            break;
        case kInt16:
        case kLevel:
            start = 32767;
            break;
        case kUint16:
            start = 65535;
            break;
        case kInt32:
        case kUint32:
            start = kInt32Over;
            break;
        case kFloat: {
            float best = 1e9f;
            for (int r = 0; r < rowCount_; ++r) best = std::min(best, CellFloatRaw(r, c));
            return FormatFloat(best, col->places, false);
        }
        default:
            return {};
    }
    int64_t best = start;
    for (int r = 0; r < rowCount_; ++r) best = std::min(best, CellRaw(r, c));
    return DisplayOfRaw(c, best);
}

std::string TblFile::ColumnMaxText(int c) const {
    const TblColumn* col = Column(c);
    if (!col) return {};
    int64_t start = 0;
    int64_t skip = std::numeric_limits<int64_t>::min();
    switch (col->type) {
        case kInt8:
            start = -127;
            break;
        case kUint8:
            start = 0;
            break;
        case kInt16:
        case kLevel:
            start = -32767;
            skip = kLevelNone;
            break;
        case kUint16:
            start = 0;
            skip = kUint16None;
            break;
        case kInt32:
        case kUint32:
            start = kInt32Under;
            skip = kInt32None;
            break;
        case kFloat: {
            float best = -1e9f;
            for (int r = 0; r < rowCount_; ++r) best = std::max(best, CellFloatRaw(r, c));
            return FormatFloat(best, col->places, false);
        }
        default:
            return {};
    }
    int64_t best = start;
    for (int r = 0; r < rowCount_; ++r) {
        int64_t v = CellRaw(r, c);
        if (v != skip) best = std::max(best, v);
    }
    return DisplayOfRaw(c, best);
}

void TblFile::SortByColumn(int c) {
    if (rowCount_ == 0 || c < 0 || c >= columnCount_) return;
    // Insertion sort on keys and row numbers, then one pass that moves the records: the order is
    // the stable insertion sort's, without moving 250 bytes per step.
    std::vector<double> keys(static_cast<size_t>(rowCount_));
    std::vector<int> order(static_cast<size_t>(rowCount_));
    for (int r = 0; r < rowCount_; ++r) {
        keys[static_cast<size_t>(r)] = CellFloat(r, c);
        order[static_cast<size_t>(r)] = r;
    }
    for (size_t i = 1; i < order.size(); ++i) {
        int cur = order[i];
        double key = keys[static_cast<size_t>(cur)];
        size_t j = i;
        while (j > 0 && keys[static_cast<size_t>(order[j - 1])] > key) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = cur;
    }
    std::vector<uint8_t> sorted(static_cast<size_t>(rowCount_) * kRecordSize);
    for (size_t i = 0; i < order.size(); ++i) {
        std::memcpy(&sorted[i * kRecordSize], &records_[static_cast<size_t>(order[i]) * kRecordSize],
                    kRecordSize);
    }
    std::memcpy(records_.data(), sorted.data(), sorted.size());
}

// ---- Instrument records -------------------------------------------------------------------------

int TblFile::InstrumentRecordSize() const {
    int n = std::clamp(recordLength_, 0, kRecordSize);
    if (n < kMinInstrumentRecord) n = kMinInstrumentRecord;
    if (n % 2 != 0) ++n;
    return n;
}

std::vector<uint8_t> TblFile::RecordBytes(int index) {
    if (index < 0 || index >= TotalRecords()) return {};
    if (index == 0 && recordLength_ < kMinInstrumentRecord) recordLength_ = kMinInstrumentRecord;
    std::vector<uint8_t> rec(static_cast<size_t>(InstrumentRecordSize()), 0);
    int i = index;
    if (i == 0) {
        rec[0] = static_cast<uint8_t>(headerCount_);
        rec[1] = static_cast<uint8_t>(columnCount_);
        rec[2] = static_cast<uint8_t>(recordLength_);
        rec[3] = static_cast<uint8_t>(kCurrentTableNumber);
        rec[4] = static_cast<uint8_t>(enumCount_);
        return rec;
    }
    i -= 1;
    if (i < headerCount_) {
        const TblHeader& h = headers_[static_cast<size_t>(i)];
        std::memcpy(rec.data(), h.name.data(), kHeaderNameSize);
        size_t n = static_cast<size_t>(std::clamp(recordLength_ - kHeaderNameSize, 0, kHeaderValueSize));
        n = std::min(n, rec.size() - kHeaderNameSize);
        std::memcpy(rec.data() + kHeaderNameSize, h.value.data(), n);
        return rec;
    }
    i -= headerCount_;
    if (i < columnCount_) {
        // The meter reads a 16-byte name from byte 3 and the first enumeration entry from byte 19
        // for tables of this number; sending the whole name keeps names longer than 7 characters
        // and the entry through a download and upload.
        const TblColumn& col = columns_[static_cast<size_t>(i)];
        rec[0] = static_cast<uint8_t>(InstrumentTypeCode(col.type));
        rec[1] = col.length;
        rec[2] = col.places;
        std::memcpy(rec.data() + 3, col.name.data(), kColumnNameSize);
        rec[19] = col.firstEnum;
        return rec;
    }
    i -= columnCount_;
    if (i < enumCount_) {
        const TblEnum& e = enums_[static_cast<size_t>(i)];
        rec[0] = e.column;
        rec[1] = e.value;
        std::memcpy(rec.data() + 2, e.name.data(), kEnumNameSize);
        return rec;
    }
    i -= enumCount_;
    std::span<const uint8_t> row = RowBytes(i);
    if (!row.empty()) std::memcpy(rec.data(), row.data(), std::min(row.size(), rec.size()));
    return rec;
}

std::string TblFile::RecordHex(int index) {
    static const char kHex[] = "0123456789ABCDEF";
    std::vector<uint8_t> rec = RecordBytes(index);
    std::string s;
    s.reserve(rec.size() * 2);
    for (uint8_t b : rec) {
        s.push_back(kHex[b >> 4]);
        s.push_back(kHex[b & 15]);
    }
    return s;
}

int TblFile::AddHeaderRecord(std::span<const uint8_t> r) {
    return AddHeader(RecordText(r, 0, kHeaderNameSize), RecordText(r, kHeaderNameSize, r.size()));
}

int TblFile::AddColumnRecord(std::span<const uint8_t> r, int tableNumber) {
    if (!r.empty() && r[0] == 0xFF) return kRecordSkipped;
    auto at = [&](size_t i) -> int { return i < r.size() ? r[i] : 0; };
    int type = TypeFromShortName(at(0), at(1));
    if (tableNumber == kCurrentTableNumber) {
        int first = r.size() > 19 ? r[19] : kNoEnum;
        return AddColumn(RecordText(r, 3, kColumnNameSize), type, at(1), at(2), first);
    }
    return AddColumn(RecordText(r, 3, 7), type, at(1), at(2), kNoEnum);
}

int TblFile::AddEnumRecord(std::span<const uint8_t> r) {
    if (!r.empty() && r[0] == 0xFF) return kRecordSkipped;
    auto at = [&](size_t i) -> int { return i < r.size() ? r[i] : 0; };
    return AddEnum(at(0), at(1), RecordText(r, 2, kEnumNameSize));
}

}  // namespace table
