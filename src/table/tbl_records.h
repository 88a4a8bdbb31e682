#pragma once
// Typed tables as the meter's records, in both directions: TblFile::RecordBytes/RecordHex write
// them for a download (tbl_file.h), DecodeTableRecord builds a table from an upload's records.
#include <cstdint>
#include <span>

#include "table/tbl_file.h"

namespace table {

// Where a record stream stands: record 0 (the table information) gives the counts of the header,
// column and enumeration records that follow; everything after them is a data row.
struct TblRecordCounters {
    int index = 0;  // records taken so far; skipped records do not count
    int tableNumber = kCurrentTableNumber;
    int headersLeft = 0;
    int columnsLeft = 0;
    int enumsLeft = 0;
};

enum class TableRecordResult {
    Ok,
    Unsupported,     // record 0 is beyond the format's limits
    BadColumn,       // too many columns or an invalid description
    BadEnumeration,  // too many enumerated values or an invalid description
    BadRow,          // the row could not be stored
};

// Adds one upload record to `table`. A full header list drops the header silently, as the meter's
// own reader does; a column or enumeration record led by 0xFF is skipped.
TableRecordResult DecodeTableRecord(TblRecordCounters& counters, TblFile& table,
                                    std::span<const std::uint8_t> record);

}  // namespace table
