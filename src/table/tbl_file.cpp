// The typed table itself: type names, headers, columns, enumerations and the fixed record store.
// Reading, writing, display texts and the meter's records live beside it (tbl_file_*.cpp,
// tbl_display.cpp, tbl_records.cpp).
#include "table/tbl_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/prompter.h"
#include "platform/trace.h"
#include "table/file_helpers.h"
#include "table/tbl_text.h"

namespace table {

using namespace text;

namespace {

// Both tables are indexed by type number. The short names drop the width, so INT8, INT16 and INT32
// all give "Int", and the field length picks the width again on the way back.
constexpr const char* kLongNames[kTypeCount] = {"INT8",   "UINT8", "INT16", "UINT16", "INT32", "UINT32",
                                                "STRING", "DATE",  "TIME",  "FLOAT",  "ENUM",  "LEVEL"};
constexpr const char* kShortNames[kTypeCount] = {"Int",  "Uint", "Int",  "Uint",  "Int",  "Uint",
                                                 "Char", "Date", "Time", "Float", "Enum", "Level"};
// Instrument codes are positions in this list.
constexpr const char* kInstrumentNames[8] = {"Char", "Int", "Float", "Date", "Time", "Uint", "Enum", "Level"};

}  // namespace

// ---- Free functions -----------------------------------------------------------------------------

const char* TypeName(int type) {
    // Out-of-range types give an empty name rather than failing.
    return type >= 0 && type < kTypeCount ? kLongNames[type] : "";
}

const char* TypeShortName(int type) {
    return type >= 0 && type < kTypeCount ? kShortNames[type] : "";
}

int InstrumentTypeCode(int type) {
    // The code goes through the short name. INT16 gives "Int", which is code 1; an empty name
    // matches nothing and gives 0, the code of "Char".
    const char* s = TypeShortName(type);
    for (int i = 0; i < 8; ++i) {
        if (std::strcmp(s, kInstrumentNames[i]) == 0) return i;
    }
    return 0;
}

namespace {
// A length of 4 or more gives 32 bits, 2 or 3 gives 16 bits, and less gives 8 bits. For example,
// ("Uint", 2) gives UINT16 and ("Int", 1) gives INT8.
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
    // Long names are accepted after the short ones. Any other name, the empty one included,
    // becomes STRING.
    for (int t = 0; t < kTypeCount; ++t) {
        if (name == kLongNames[t]) return t;
    }
    return kString;
}

int TypeFromShortName(int instrumentCode, int length) {
    // An instrument code outside 0..7 becomes STRING.
    if (instrumentCode < 0 || instrumentCode >= 8) return kString;
    return TypeFromShortName(kInstrumentNames[instrumentCode], length);
}

const char* TableStatusMessage(int status) {
    // Only these two statuses carry a message for the user; every other status gives empty text.
    switch (status) {
        case kTableNoData: return kMsgNoData;
        case kTableTooManyRows: return kMsgTooManyRows;
        default: return "";
    }
}

const char* TableStatusName(int status) {
    switch (status) {
        case kTableOk: return "read completely";
        case kTableCannotOpen: return "the file cannot be opened";
        case kTableNoData: return "no data row";
        case kTableBadFirstLine: return "first line begins neither with Table nor with StartFreq";
        case kTableEmptyHeaderLine: return "empty line in the header section";
        case kTableTooManyHeaders: return "more than 64 headers";
        case kTableBadHeaderLine: return "header line that is not a name and value pair";
        case kTableTooManyColumns: return "more than 200 columns";
        case kTableTooManyRows: return "more than 2048 data rows";
        case kTableCutShort: return "cut short";
        default: return "unknown status";
    }
}

// ---- TblFile ------------------------------------------------------------------------------------

TblFile::TblFile() = default;

void TblFile::ReportMessage(const char* text) const {
    // The message is always traced; the dialog appears only when a prompter is set.
    platform::trace("TblFile: %s\n", text);
    if (prompter_) prompter_->Show("Error", text, platform::Buttons::Ok, platform::Icon::Error);
}

// ---- Headers ------------------------------------------------------------------------------------

int TblFile::FindHeader(std::string_view name) const {
    // The first match wins, so with duplicate names the earliest header is found.
    for (int i = 0; i < headerCount_; ++i) {
        if (FieldText(headers_[static_cast<size_t>(i)].name) == name) return i;
    }
    return -1;
}

int TblFile::AddHeader(std::string_view name, std::string_view value) {
    // At kMaxHeaders the pair is dropped and -1 returned; SetHeader ignores that result.
    if (headerCount_ >= kMaxHeaders) return -1;
    TblHeader& h = headers_[static_cast<size_t>(headerCount_)];
    SetField(h.name, name);
    SetField(h.value, value);
    return headerCount_++;
}

void TblFile::SetHeader(std::string_view name, std::string_view value) {
    // Sets the value of the first header with this name, or appends a new header when none
    // matches.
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
    // "[Name]" with no exact match falls back to "Name".
    if (i < 0 && name.size() >= 2 && name.front() == '[' && name.back() == ']')
        i = t.FindHeader(name.substr(1, name.size() - 2));
    return i;
}
}  // namespace

std::string TblFile::HeaderText(std::string_view name) const {
    // "Units" is answered from the display units, not from the header list, so it follows a change
    // of display units.
    if (name == "Units" || name == "[Units]") return LevelUnitsName(displayUnits_);
    int i = LookupHeader(*this, name);
    return i < 0 ? std::string() : HeaderValue(i);
}

long TblFile::HeaderInt(std::string_view name) const {
    int i = LookupHeader(*this, name);
    // A missing header gives 0, just as a header holding "0" does.
    return i < 0 ? 0 : AtoL(FieldText(headers_[static_cast<size_t>(i)].value));
}

double TblFile::HeaderFloat(std::string_view name) const {
    int i = LookupHeader(*this, name);
    return i < 0 ? 0.0 : AtoF(FieldText(headers_[static_cast<size_t>(i)].value));
}

std::string TblFile::HeaderName(int i) const {
    if (i < 0 || i >= headerCount_) return {};
    // Names and values are given back cut to 16 characters.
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

// Widths are characters of the widest value: 11 for INT32 ("-2147483648") and 10 for UINT32. A
// column with places adds one for the decimal point, and an enumeration takes its longest name, at
// least 1.
int TblFile::ColumnWidth(int c) const {
    const TblColumn* col = Column(c);
    if (!col) return 0;
    int w = 0;
    switch (col->type) {
        case kInt8: w = 4; break;
        case kUint8: w = 3; break;
        case kInt16: w = 6; break;
        case kUint16: w = 5; break;
        case kInt32: w = 11; break;
        case kUint32: w = 10; break;
        case kString: w = col->length; break;
        case kDate: w = 10; break;
        case kTime: w = 8; break;
        case kFloat: w = 8; break;
        case kLevel: w = 6; break;
        case kEnum:
            w = 1;
            for (int e = 0; e < enumCount_; ++e) {
                const TblEnum& en = enums_[static_cast<size_t>(e)];
                if (en.column == c) w = std::max(w, static_cast<int>(FieldText(en.name).size()));
            }
            break;
        default: break;
    }
    return w + (col->places > 0 ? 1 : 0);
}

int TblFile::AddColumn(std::string_view name, int type, int length, int places, int firstEnum) {
    if (columnCount_ >= kMaxColumns) {
        // Even when the column is refused, the record length is brought back within kRecordSize.
        if (recordLength_ > kRecordSize) recordLength_ = kRecordSize;
        return -1;
    }
    if (length < 0 || length > kRecordSize || type < 0 || type >= kTypeCount) return -1;
    TblColumn& col = columns_[static_cast<size_t>(columnCount_)];
    col = TblColumn{};
    col.type = type;
    col.length = static_cast<uint8_t>(length);
    col.places = static_cast<uint8_t>(std::clamp(places, 0, 255));
    // Columns sit back to back in the order added. For example, an INT16 of length 2 and then a
    // DATE of length 4 get offsets 0 and 2, and the record becomes 6 bytes long.
    col.offset = recordLength_;
    col.firstEnum = static_cast<uint8_t>(std::clamp(firstEnum, 0, 255));
    SetField(col.name, name);
    // The record length is capped at kRecordSize. FitStride then widens the rows already stored if
    // the record grew.
    recordLength_ = std::min(recordLength_ + length, kRecordSize);
    FitStride();
    return columnCount_++;
}

// ---- Enumerations -------------------------------------------------------------------------------

int TblFile::AddEnum(int column, int value, std::string_view name) {
    // Returns 1 when full and 0 on success, unlike AddHeader and AddColumn, which return an index
    // or -1.
    if (enumCount_ >= kMaxEnums) return 1;
    TblEnum& e = enums_[static_cast<size_t>(enumCount_)];
    e.column = static_cast<uint8_t>(column);
    e.value = static_cast<uint8_t>(value);
    SetField(e.name, name);
    // A column's first enumeration is recorded only while it still holds kNoEnum, so later names
    // for the same column keep the first index.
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
        // The first name matching both column and value wins; nullptr when there is none.
        if (en.column == column && en.value == value) return en.name.data();
    }
    return nullptr;
}

// ---- Rows and cells -----------------------------------------------------------------------------

void TblFile::FitStride() {
    // `stride_` is the spacing of rows in `records_`. With no rows it follows the record length
    // directly and may shrink.
    int want = std::clamp(recordLength_, 0, kRecordSize);
    if (rowCount_ == 0) {
        stride_ = want;
        return;
    }
    // With rows stored the stride only grows; a shorter record keeps the wider spacing.
    if (want <= stride_) return;
    // Rows move up from the last one down, so none is overwritten before it has moved.
    for (int r = rowCount_ - 1; r >= 0; --r) {
        // For a stride going from 6 to 10, row 1 moves from byte 6 to byte 10 first, then row 0 is
        // copied onto itself at 0.
        uint8_t* to = &records_[static_cast<size_t>(r) * static_cast<size_t>(want)];
        std::memmove(to, RowPtr(r), static_cast<size_t>(stride_));
        // The added bytes are zeroed, so new columns read as 0 in older rows.
        std::memset(to + stride_, 0, static_cast<size_t>(want - stride_));
    }
    stride_ = want;
}

int TblFile::AddRecord(std::span<const uint8_t> bytes) {
    if (rowCount_ >= kMaxRows) return -1;
    // The stride is refreshed before the first row, since columns may have been added after the
    // table emptied.
    if (rowCount_ == 0) FitStride();
    uint8_t* rec = RowPtr(rowCount_);
    // The whole stride is cleared, then at most the record length is copied: shorter input leaves
    // zeros and longer input is cut.
    std::memset(rec, 0, static_cast<size_t>(stride_));
    size_t n = std::min(bytes.size(), static_cast<size_t>(std::clamp(recordLength_, 0, kRecordSize)));
    if (n > 0) std::memcpy(rec, bytes.data(), n);
    return rowCount_++;
}

std::span<const uint8_t> TblFile::RowBytes(int row) const {
    if (row < 0 || row >= rowCount_) return {};
    // The span covers the record length, not the stride.
    return std::span<const uint8_t>(RowPtr(row),
                                    static_cast<size_t>(std::clamp(recordLength_, 0, kRecordSize)));
}

namespace {
bool IsNoValueText(std::string_view text) {
    return text == "." || text == ".." || text == "None";
}
}  // namespace

void TblFile::SetCellFromText(int row, int column, std::string_view text) {
    int length = 0;
    uint8_t* cell = CellPtr(row, column, &length);
    if (!cell) return;
    const TblColumn& col = columns_[static_cast<size_t>(column)];
    // The value's bytes, then the field: cut to its length, the rest of it zero.
    uint8_t buf[4] = {};
    size_t bytes = 0;
    // Enumeration numbers are read with 0 places; every other type uses its column's places.
    auto scaled = [&] { return ScaledInteger(text, col.type == kEnum ? 0 : col.places); };
    switch (col.type) {
        case kInt8:
        case kUint8:
            // Only the low byte of the scaled value is kept.
            buf[0] = static_cast<uint8_t>(scaled());
            bytes = 1;
            break;
        case kInt16:
        case kLevel: {
            long v = 0;
            // The display forms of no value ("..", "None") come back from files written from
            // what a view showed; read as numbers they would become a measured 0.
            if (IsNoValueText(text))
                v = kLevelNone;
            else if (text == "Under" || text == "UNDER")
                v = kLevelUnder;
            else if (text == "Over" || text == "OVER")
                v = kLevelOver;
            else
                v = scaled();
            PutLE(buf, static_cast<uint64_t>(v), 2);
            bytes = 2;
            break;
        }
        case kUint16:
            PutLE(buf, static_cast<uint64_t>(IsNoValueText(text) ? kUint16None : scaled()), 2);
            bytes = 2;
            break;
        case kInt32:
        case kUint32:
            // A 16-bit column written with a length of 4 reads back as 32 bits: its "." has to
            // stay no value here too.
            PutLE(buf, static_cast<uint64_t>(IsNoValueText(text) ? kInt32None : scaled()), 4);
            bytes = 4;
            break;
        case kString: {
            // Strings go straight into the field, cut to its length and padded with zeros, without
            // passing through `buf`.
            size_t k = std::min(text.size(), static_cast<size_t>(length));
            if (k > 0) std::memcpy(cell, text.data(), k);  // an empty cell may have no text at all
            std::memset(cell + k, 0, static_cast<size_t>(length) - k);
            return;
        }
        case kDate: {
            int16_t v[3];
            // Month and day are kept as single bytes and the year as a little-endian 16-bit value,
            // the layout AppendCellText reads back.
            ThreeShorts(text, '/', v);
            buf[0] = static_cast<uint8_t>(v[0]);
            buf[1] = static_cast<uint8_t>(v[1]);
            PutLE(buf + 2, static_cast<uint16_t>(v[2]), 2);
            bytes = 4;
            break;
        }
        case kTime: {
            int16_t v[3];
            ThreeShorts(text, ':', v);
            for (int i = 0; i < 3; ++i) buf[i] = static_cast<uint8_t>(v[i]);
            bytes = 3;
            break;
        }
        case kFloat: {
            double d = 0;
            LeadingDouble(text, &d);
            // Finite doubles beyond float range become ±infinity explicitly; NaN and infinities
            // convert as they are.
            float f = std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()
                          ? (d < 0 ? -HUGE_VALF : HUGE_VALF)
                          : static_cast<float>(d);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            PutLE(buf, bits, 4);
            bytes = 4;
            break;
        }
        case kEnum: {
            long v = 0;
            bool named = false;
            // A name of this column's enumerations is tried first; only text that matches no name
            // is read as a number.
            for (int e = 0; e < enumCount_ && !named; ++e) {
                const TblEnum& en = enums_[static_cast<size_t>(e)];
                if (en.column == column && FieldText(en.name) == text) {
                    v = en.value;
                    named = true;
                }
            }
            buf[0] = static_cast<uint8_t>(named ? v : scaled());
            bytes = 1;
            break;
        }
        default: break;
    }
    // Only as many bytes as the field holds are copied. A 4-byte INT32 value in a 2-byte field
    // keeps its low two bytes, and any longer field is zero-filled past the value.
    const size_t n = std::min(bytes, static_cast<size_t>(length));
    CopyFieldBytes(cell, buf, n);
    if (static_cast<size_t>(length) > n) std::memset(cell + n, 0, static_cast<size_t>(length) - n);
}

int64_t TblFile::CellRaw(int row, int column) const {
    int length = 0;
    const uint8_t* cell = CellPtr(row, column, &length);
    if (!cell) return 0;
    const TblColumn& col = columns_[static_cast<size_t>(column)];
    uint8_t buf[4] = {};
    // Missing bytes stay 0. So a 2-byte field holding FF FF in an INT32 column reads as 65535, not
    // -1.
    CopyFieldBytes(buf, cell, static_cast<size_t>(std::min(length, 4)));
    switch (col.type) {
        case kInt8: return static_cast<int8_t>(buf[0]);
        case kUint8:
        case kEnum: return buf[0];
        case kInt16:
        case kLevel: return static_cast<int16_t>(GetLE(buf, 2));
        case kUint16: return static_cast<uint16_t>(GetLE(buf, 2));
        case kInt32:
        // UINT32 is read through int32_t like INT32, so values above 2147483647 come back negative
        // and share INT32's special codes.
        case kUint32: return static_cast<int32_t>(GetLE(buf, 4));
        default: return 0;
    }
}

float TblFile::CellFloatRaw(int row, int column) const {
    int length = 0;
    const uint8_t* cell = CellPtr(row, column, &length);
    uint8_t buf[4] = {};
    // A missing field leaves all four bytes zero, which reads as 0.0f.
    if (cell) CopyFieldBytes(buf, cell, static_cast<size_t>(std::min(length, 4)));
    uint32_t bits = static_cast<uint32_t>(GetLE(buf, 4));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void TblFile::SortByColumn(int c) {
    if (rowCount_ == 0 || c < 0 || c >= columnCount_) return;
    // Insertion sort on keys and row numbers, then one pass that moves the records: the order is
    // the stable insertion sort's, without moving 250 bytes per step.
    std::vector<double> keys(static_cast<size_t>(rowCount_));
    std::vector<int> order(static_cast<size_t>(rowCount_));
    for (int r = 0; r < rowCount_; ++r) {
        // Keys come from CellFloat, so "Under" sorts first and levels compare in display units.
        keys[static_cast<size_t>(r)] = CellFloat(r, c);
        order[static_cast<size_t>(r)] = r;
    }
    for (size_t i = 1; i < order.size(); ++i) {
        int cur = order[i];
        double key = keys[static_cast<size_t>(cur)];
        size_t j = i;
        // The strict `>` leaves rows with equal keys in their original order.
        while (j > 0 && keys[static_cast<size_t>(order[j - 1])] > key) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = cur;
    }
    const size_t stride = static_cast<size_t>(stride_);
    std::vector<uint8_t> sorted(static_cast<size_t>(rowCount_) * stride);
    // Whole strides are copied, so the padding bytes of each row move with it.
    for (size_t i = 0; i < order.size(); ++i) std::memcpy(&sorted[i * stride], RowPtr(order[i]), stride);
    if (!sorted.empty()) std::memcpy(records_.data(), sorted.data(), sorted.size());
}

}  // namespace table
