/*
 * Converts between a typed table and the meter's fixed-size records. RecordBytes numbers the
 * records as one sequence: the information record at index 0, then headers, columns, enumerations
 * and finally data rows. RecordHex turns one of those records into text. In the other direction,
 * DecodeTableRecord takes upload records one at a time and passes each to AddHeaderRecord,
 * AddColumnRecord, AddEnumRecord or AddRowRecord. It relies on a TblRecordCounters object kept
 * between calls, so each upload needs a fresh counters object and its records must arrive in order
 * from index 0. Record 0 sets the counts, and each later record goes to the first kind whose count
 * is still above zero.
 */
#include "table/tbl_records.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace table {
namespace {

// The text of a record from byte `from` up to its first zero byte, at most `max` bytes.
std::string_view RecordText(std::span<const uint8_t> r, size_t from, size_t max) {
    // A start at or past the end gives an empty view; otherwise the text stops at the first zero
    // byte or after max bytes, e.g. from 3 with max 16 reads at most bytes 3 to 18.
    if (from >= r.size()) return {};
    size_t end = std::min(r.size(), from + max);
    size_t n = from;
    while (n < end && r[n] != 0) ++n;
    return std::string_view(reinterpret_cast<const char*>(r.data() + from), n - from);
}

}  // namespace

bool TblInfoRecord::Supported() const {
    // Table numbers 0 to 3 pass. A single count over its limit rejects the whole upload at record
    // 0.
    return headerCount <= kMaxHeaders && columnCount <= kMaxColumns && recordLength <= kRecordSize &&
           tableNumber < 4;
}

TblInfoRecord ParseInfoRecord(std::span<const uint8_t> r) {
    // Bytes past the record's end read as 0, so a short record still parses.
    auto at = [&](size_t i) -> int { return i < r.size() ? r[i] : 0; };
    TblInfoRecord info;
    info.headerCount = at(0);
    info.columnCount = at(1);
    info.recordLength = at(2);
    info.tableNumber = at(3);
    // An enumeration count byte of 0xFF is read as no enumerations.
    info.enumCount = at(4) == 0xFF ? 0 : at(4);
    return info;
}

// ---- Instrument records -------------------------------------------------------------------------

int TblFile::InstrumentRecordSize() const {
    // The size is recordLength_ clamped to 0..kRecordSize, raised to kMinInstrumentRecord and
    // rounded up to even; e.g. a length of 21 above the minimum gives 22.
    int n = std::clamp(recordLength_, 0, kRecordSize);
    if (n < kMinInstrumentRecord) n = kMinInstrumentRecord;
    if (n % 2 != 0) ++n;
    return n;
}

std::vector<uint8_t> TblFile::RecordBytes(int index) {
    if (index < 0 || index >= TotalRecords()) return {};
    // Asking for record 0 raises a length below the minimum in the table itself. The information
    // record built next therefore carries the raised length.
    if (index == 0 && recordLength_ < kMinInstrumentRecord) {
        recordLength_ = kMinInstrumentRecord;
        FitStride();
    }
    std::vector<uint8_t> rec(static_cast<size_t>(InstrumentRecordSize()), 0);
    // Index mapping, e.g. with 2 headers, 3 columns and 1 enumeration: index 1–2 are headers, 3–5
    // columns, 6 the enumeration, and 7 is row 0.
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
        // The value is limited to the bytes recordLength_ leaves after the name, to at most
        // kHeaderValueSize, and to the room left in rec.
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
    // Row bytes past the record size are cut, and a shorter or empty row leaves the remaining
    // bytes zero.
    if (!row.empty()) std::memcpy(rec.data(), row.data(), std::min(row.size(), rec.size()));
    return rec;
}

std::string TblFile::RecordHex(int index) {
    // Each byte becomes two upper-case digits, high nibble first, e.g. 0x3A gives "3A"; an index
    // out of range gives an empty string.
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
    // The name comes from the first kHeaderNameSize bytes, and the value from the rest up to a
    // zero byte or the record's end.
    return AddHeader(RecordText(r, 0, kHeaderNameSize), RecordText(r, kHeaderNameSize, r.size()));
}

int TblFile::AddColumnRecord(std::span<const uint8_t> r, int tableNumber) {
    // A record led by 0xFF adds nothing; the caller treats kRecordSkipped as a record that does
    // not count.
    if (!r.empty() && r[0] == 0xFF) return kRecordSkipped;
    auto at = [&](size_t i) -> int { return i < r.size() ? r[i] : 0; };
    int type = TypeFromShortName(at(0), at(1));
    if (tableNumber == kCurrentTableNumber) {
        // A record of 19 bytes or fewer has no first-enumeration byte and gets kNoEnum.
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

// ---- Upload -------------------------------------------------------------------------------------

TableRecordResult DecodeTableRecord(TblRecordCounters& c, TblFile& t, std::span<const std::uint8_t> bytes) {
    // An unsupported record 0 leaves the counters unchanged, so index stays 0.
    if (c.index == 0) {
        TblInfoRecord info = ParseInfoRecord(bytes);
        if (!info.Supported()) return TableRecordResult::Unsupported;
        c.tableNumber = info.tableNumber;
        c.headersLeft = info.headerCount;
        c.columnsLeft = info.columnCount;
        c.enumsLeft = info.enumCount;
        ++c.index;
        return TableRecordResult::Ok;
    }
    if (c.headersLeft > 0) {
        // The result is not checked, so a header that is not stored still uses up one of the
        // announced headers.
        t.AddHeaderRecord(bytes);
        --c.headersLeft;
    } else if (c.columnsLeft > 0) {
        int r = t.AddColumnRecord(bytes, c.tableNumber);
        // A skipped record returns before the count and index change, so it does not use up an
        // announced column.
        if (r == kRecordSkipped) return TableRecordResult::Ok;
        if (r < 0) return TableRecordResult::BadColumn;
        --c.columnsLeft;
    } else if (c.enumsLeft > 0) {
        int r = t.AddEnumRecord(bytes);
        if (r == kRecordSkipped) return TableRecordResult::Ok;
        // Only 0 counts as success here, whereas a column is accepted with any non-negative
        // result.
        if (r != 0) return TableRecordResult::BadEnumeration;
        --c.enumsLeft;
    } else if (t.AddRowRecord(bytes) < 0) {
        return TableRecordResult::BadRow;
    }
    ++c.index;
    return TableRecordResult::Ok;
}

}  // namespace table
