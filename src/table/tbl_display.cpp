// Cell texts: the file form written to typed table files and the display form for screen and
// paper, with the special codes ("Under", "Over", "None") and the columns' extremes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "table/file_helpers.h"
#include "table/level_units.h"
#include "table/tbl_file.h"
#include "table/tbl_text.h"

namespace table {

using namespace text;

namespace {
// "%02d<sep>%02d<sep>%0*d" by hand, in one piece: snprintf was a fifth of a whole table's display
// time.
void AppendThreeNumbers(std::string& out, int a, int b, int c, char sep, int lastWidth) {
    // The whole text is built in this local buffer and appended once, so `out` grows a single time
    // per cell.
    char t[40];
    char* o = PutPadded(t, a, 2);
    *o++ = sep;
    o = PutPadded(o, b, 2);
    *o++ = sep;
    o = PutPadded(o, c, lastWidth);
    out.append(t, o);
}
}  // namespace

std::string TblFile::CellText(int row, int column) const {
    std::string out;
    AppendCellText(out, row, column);
    return out;
}

void TblFile::AppendCellText(std::string& out, int row, int column) const {
    int length = 0;
    const uint8_t* cell = CellPtr(row, column, &length);
    // A position in range whose field pointer is null still writes text, from the zeroed bytes and
    // from CellRaw's 0; only a row or column out of range writes nothing.
    if (!cell && (row < 0 || row >= rowCount_ || column < 0 || column >= columnCount_)) return;
    const TblColumn& col = columns_[static_cast<size_t>(column)];
    // Zeroed first, so a field shorter than 4 bytes reads its missing bytes as 0.
    uint8_t buf[4] = {};
    if (cell) CopyFieldBytes(buf, cell, static_cast<size_t>(std::min(length, 4)));
    switch (col.type) {
        case kInt8:
        case kUint8:
        case kUint16:
        case kInt32:
        case kUint32: AppendFixedPoint(out, CellRaw(row, column), col.places); return;
        case kInt16:
        case kLevel: {
            int64_t v = CellRaw(row, column);
            // In the file form the no-value code is ".", where the display form uses ".." or
            // "None"; SetCellFromText reads all three back as no value.
            if (v == kLevelUnder)
                out += "Under";
            else if (v == kLevelOver)
                out += "Over";
            else if (v == kLevelNone)
                out += ".";
            else
                AppendFixedPoint(out, v, col.places);
            return;
        }
        case kString: {
            if (!cell) return;
            size_t n = 0;
            while (n < static_cast<size_t>(length) && cell[n] != 0) ++n;
            out.append(reinterpret_cast<const char*>(cell), n);
            return;
        }
        case kDate:
            // A date field holds the month byte, the day byte, then the year as a little-endian
            // 16-bit value read signed, matching what SetCellFromText stores.
            AppendThreeNumbers(out, buf[0], buf[1], static_cast<int16_t>(GetLE(buf + 2, 2)), '/', 4);
            return;
        case kTime: AppendThreeNumbers(out, buf[0], buf[1], buf[2], ':', 2); return;
        case kFloat: {
            double f = CellFloatRaw(row, column);
            // A float column with no places set is written with 2 places and AppendFloat's flag
            // set; otherwise with its own places and the flag clear.
            if (col.places == 0)
                AppendFloat(out, f, 2, true);
            else
                AppendFloat(out, f, col.places, false);
            return;
        }
        // The file form of an enumeration is its number, not its name; AppendCellDisplay shows the
        // name.
        case kEnum: AppendFixedPoint(out, buf[0], 0); return;
        default: return;
    }
}

std::string TblFile::DisplayOfRaw(int column, int64_t v) const {
    std::string out;
    AppendDisplayOfRaw(out, column, v);
    return out;
}

void TblFile::AppendDisplayOfRaw(std::string& out, int column, int64_t v) const {
    const TblColumn& col = columns_[static_cast<size_t>(column)];
    const char* special = nullptr;
    // Each integer width checks its own special codes. The 16-bit no-value code shows as ".." for
    // INT16 but "None" for LEVEL. Types other than the integers and LEVEL append nothing at all.
    switch (col.type) {
        case kInt8:
        case kUint8: break;
        case kInt16:
            if (v == kLevelUnder)
                special = "Under";
            else if (v == kLevelOver)
                special = "Over";
            else if (v == kLevelNone)
                special = "..";
            break;
        case kUint16:
            if (v == kUint16Under)
                special = "Under";
            else if (v == kUint16Over)
                special = "Over";
            else if (v == kUint16None)
                special = "..";
            break;
        case kInt32:
        case kUint32:
            if (v == kInt32Under)
                special = "Under";
            else if (v == kInt32Over)
                special = "Over";
            else if (v == kInt32None)
                special = "..";
            break;
        case kLevel:
            if (v == kLevelUnder)
                special = "Under";
            else if (v == kLevelOver)
                special = "Over";
            else if (v == kLevelNone)
                special = "None";
            else
                v = table::LevelFromDbm(table::LevelToDbm(static_cast<int>(v), fileUnits_), displayUnits_);
            break;
        default: return;
    }
    if (special)
        out += special;
    else
        AppendFixedPoint(out, v, col.places);
}

std::string TblFile::CellDisplay(int row, int column) const {
    std::string out;
    AppendCellDisplay(out, row, column);
    return out;
}

void TblFile::AppendCellDisplay(std::string& out, int row, int column) const {
    // A row or column out of range appends nothing.
    if (row < 0 || row >= rowCount_ || column < 0 || column >= columnCount_) return;
    const TblColumn& col = columns_[static_cast<size_t>(column)];
    switch (col.type) {
        case kString:
        case kTime: AppendCellText(out, row, column); return;
        case kDate: {
            // The file form first (a few characters, no allocation), then the user's form of it.
            std::string fileForm;
            AppendCellText(fileForm, row, column);
            const size_t start = out.size();
            AppendLocaleDate(out, fileForm);
            // The localized date and the text after it are cut to 16 characters, counted from
            // where this cell began, so text already in `out` is kept.
            if (out.size() - start > 16) out.resize(start + 16);
            return;
        }
        case kFloat: AppendFloat(out, CellFloatRaw(row, column), col.places, false); return;
        case kEnum: {
            const char* name = EnumName(column, static_cast<int>(CellRaw(row, column)));
            // A value with no enumeration name shows as "?".
            out += name ? name : "?";
            return;
        }
        // The integer types and LEVEL go through AppendDisplayOfRaw, so special codes and the unit
        // change apply here too.
        default: AppendDisplayOfRaw(out, column, CellRaw(row, column));
    }
}

double TblFile::CellFloat(int row, int column) const {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= columnCount_) return 0.0;
    // The value is parsed from the cell's file form. "Under" becomes -1e20, so it sorts below any
    // measured value; other texts such as "Over" or "." go to AtoF as they stand.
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
    // "Under" maps back to its own code rather than through AtoF.
    if (t == "Under") return kLevelUnder;
    double v = AtoF(t);
    // NaN gives 0. The ±9.2e18 limits keep the cast inside the range of a 64-bit long; beyond them
    // the result saturates.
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
        // Each start is the type's largest value, so an empty table shows that value as its
        // minimum.
        case kInt8: start = 127; break;
        case kUint8: start = 255; break;
        case kInt16:
        case kLevel: start = 32767; break;
        case kUint16: start = 65535; break;
        case kInt32:
        case kUint32: start = kInt32Over; break;
        case kFloat: {
            float best = 1e9f;
            // The float minimum starts at 1e9, so an empty table shows 1e9.
            for (int r = 0; r < rowCount_; ++r) best = std::min(best, CellFloatRaw(r, c));
            return FormatFloat(best, col->places, false);
        }
        default: return {};
    }
    int64_t best = start;
    for (int r = 0; r < rowCount_; ++r) best = std::min(best, CellRaw(r, c));
    // DisplayOfRaw turns a winning special code into its word and converts a level to the display
    // units.
    return DisplayOfRaw(c, best);
}

std::string TblFile::ColumnMaxText(int c) const {
    const TblColumn* col = Column(c);
    if (!col) return {};
    int64_t start = 0;
    // `skip` starts at the lowest int64 value, which CellRaw never returns, so INT8 and UINT8 skip
    // nothing.
    int64_t skip = std::numeric_limits<int64_t>::min();
    switch (col->type) {
        case kInt8: start = -127; break;
        case kUint8: start = 0; break;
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
            // The float maximum starts at -1e9, so an empty table shows -1e9.
            float best = -1e9f;
            for (int r = 0; r < rowCount_; ++r) best = std::max(best, CellFloatRaw(r, c));
            return FormatFloat(best, col->places, false);
        }
        default: return {};
    }
    int64_t best = start;
    for (int r = 0; r < rowCount_; ++r) {
        int64_t v = CellRaw(r, c);
        if (v != skip) best = std::max(best, v);
    }
    return DisplayOfRaw(c, best);
}

}  // namespace table
