#pragma once
// Typed tables: the meter's own table shape (table information, headers, typed columns,
// enumeration entries, fixed-length data records) held in memory, read from and written to the
// tab-separated typed table file, and turned into the instrument's records for a download.
//
// A TblFile is one fixed-size object (about half a megabyte): every capacity below is a file
// and instrument limit and never grows. Rows are stored one after the other at the record length
// (not at the 250 bytes reserved for the longest record), so a table of short records touches only
// the memory it uses; a row store that is never used is never written. Every index is checked: an operation
// on a row, column, header or entry that does not exist does nothing and gives an empty or zero result.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/level_units.h"

namespace platform {
class Prompter;
}

namespace table {

// Capacities and field sizes of the table format.
inline constexpr int kMaxHeaders = 64;
inline constexpr int kMaxColumns = 200;
inline constexpr int kMaxEnums = 50;
inline constexpr int kMaxRows = 2048;
inline constexpr int kRecordSize = 250;  // bytes reserved per data record = largest record length
inline constexpr int kHeaderNameSize = 16;
inline constexpr int kHeaderValueSize = 32;
inline constexpr int kColumnNameSize = 16;
inline constexpr int kEnumNameSize = 30;
inline constexpr int kNoEnum = 255;  // first entry of a column without enumeration entries
inline constexpr int kCurrentTableNumber = 3;
inline constexpr int kMinInstrumentRecord = 32;  // no instrument record is shorter

// Column type codes as stored in the table.
enum TblType : int32_t {
    kInt8 = 0,
    kUint8 = 1,
    kInt16 = 2,
    kUint16 = 3,
    kInt32 = 4,
    kUint32 = 5,
    kString = 6,
    kDate = 7,
    kTime = 8,
    kFloat = 9,
    kEnum = 10,
    kLevel = 11,
};
inline constexpr int kTypeCount = 12;

// Special codes of 16-bit cells ("INT16", "LEVEL"), of "UINT16" and of the 32-bit types.
inline constexpr int kLevelOver = 32767;
inline constexpr int kLevelUnder = -32767;
inline constexpr int kLevelNone = 32766;
inline constexpr int kUint16Under = 65534;
inline constexpr int kUint16Over = 65535;
inline constexpr int kUint16None = 65533;
inline constexpr int32_t kInt32Under = -2147483647;
inline constexpr int32_t kInt32Over = 2147483646;
inline constexpr int32_t kInt32None = 2147483647;

// "INT8" ... "LEVEL"; "" for an unknown code.
const char* TypeName(int type);
// The name files are written with: "Int", "Uint", "Char", "Date", "Time", "Float", "Enum",
// "Level"; "" for an unknown code.
const char* TypeShortName(int type);
// The instrument's code of a type: the position of its short name in
// "Char" 0, "Int" 1, "Float" 2, "Date" 3, "Time" 4, "Uint" 5, "Enum" 6, "Level" 7.
int InstrumentTypeCode(int type);
// The type of a column line: short names first ("Int"/"Uint" pick 8, 16 or 32 bits from the
// length: 4 or more 32, 2 or 3 16, else 8), then the long names "INT8" ... "LEVEL"; any other
// name gives kString.
int TypeFromShortName(std::string_view typeName, int length);
// The type of an instrument column record: instrument code and length (codes above 7 give
// kString).
int TypeFromShortName(int instrumentCode, int length);

// Outcome of reading a typed table.
enum TableStatus : int {
    kTableOk = 0,
    kTableCannotOpen = -1,
    kTableNoData = -2,
    kTableBadFirstLine = 1,     // first line begins neither with "Table" nor with "StartFreq"
    kTableEmptyHeaderLine = 2,  // empty line in the header section
    kTableTooManyHeaders = 3,   // a 65th header
    kTableBadHeaderLine = 4,    // header line that is not a name TAB value pair
    kTableTooManyColumns = 5,   // a 201st column
    kTableTooManyRows = 8,      // a 2049th data row
    kTableCutShort = 9,         // the file ends inside a data row (its last line has no line end)
};

inline constexpr const char* kMsgNoData = "No data rows or wrong format in file.";
inline constexpr const char* kMsgTooManyRows = "Too many rows in table file.";

// The message the user sees for a status ("" when it has none).
const char* TableStatusMessage(int status);
// A short description of any status, for logs and the command line.
const char* TableStatusName(int status);

struct TblHeader {
    std::array<char, kHeaderNameSize> name{};    // at most 15 characters, zero-filled
    std::array<char, kHeaderValueSize> value{};  // at most 31 characters, zero-filled
};

struct TblColumn {
    int32_t type = kString;
    uint8_t length = 0;  // bytes of the field in the record
    uint8_t places = 0;  // decimal places; for kEnum the number of entries in the column line
    int offset = 0;      // first byte of the field in the record
    std::array<char, kColumnNameSize> name{};
    uint8_t firstEnum = kNoEnum;
};

struct TblEnum {
    uint8_t column = 0;
    uint8_t value = 0;
    std::array<char, kEnumNameSize> name{};  // at most 29 characters, zero-filled
};

// The table-information record (record 0) as the instrument sends it.
struct TblInfoRecord {
    int headerCount = 0;
    int columnCount = 0;
    int recordLength = 0;
    int tableNumber = 0;
    int enumCount = 0;  // 0xFF in the record means 0
    // Within the format's limits: at most 64 headers, 200 columns, 250 bytes, table number below 4.
    bool Supported() const;
};
// Missing bytes of a short record count as 0.
TblInfoRecord ParseInfoRecord(std::span<const uint8_t> record);

// Returned by the Add...Record functions for a record the instrument marks as unused (byte 0 is
// 0xFF); such a record is not counted.
inline constexpr int kRecordSkipped = -2;

class TblFile {
public:
    TblFile();

    // Messages of the reader ("Too many rows in table file.") go to this prompter; without one
    // they only go to the trace.
    void SetPrompter(platform::Prompter* prompter) { prompter_ = prompter; }

    // ---- Files -------------------------------------------------------------------------------
    // -1 when the file cannot be opened; otherwise records path and file date and reads it.
    int OpenTable(const std::string& path);
    // Reads a typed table file (either layout) and returns the status.
    int ReadTable(std::istream& in);
    int ReadTableText(std::string_view text);
    // 0, or -1 when the file cannot be created.
    int SaveTable(const std::string& path) const;
    void WriteTable(std::ostream& out) const;
    std::string WriteTableText() const;

    int Status() const { return status_; }
    // What is wrong with the file the last read came from, in users' words ("the file is cut
    // short: ..."); "" after a complete read and for a file that could not be opened.
    std::string Problem() const;
    // The last read ended inside a line: the file was cut short (a line end is missing after
    // its last text; zero bytes and Ctrl-Z padding after a line end do not count).
    bool CutShort() const { return cutShort_; }
    // The line of column names after the column list was read: a file that stops before it was
    // cut short even when it stops at a line end, as every writer puts it there, rows or none.
    bool ColumnNamesRead() const { return namesRead_; }
    const std::string& Path() const { return path_; }
    const std::string& FileDate() const { return fileDate_; }

    // ---- Table information -------------------------------------------------------------------
    int TableNumber() const { return tableNumber_; }
    void SetTableNumber(int n) { tableNumber_ = n; }
    int HeaderCount() const { return headerCount_; }
    int ColumnCount() const { return columnCount_; }
    int EnumCount() const { return enumCount_; }
    int RowCount() const { return rowCount_; }
    int RecordLength() const { return recordLength_; }
    // 1 + headers + columns + enumeration entries + rows.
    int TotalRecords() const { return 1 + headerCount_ + columnCount_ + enumCount_ + rowCount_; }

    // ---- Headers -----------------------------------------------------------------------------
    int FindHeader(std::string_view name) const;
    // Index, or -1 when 64 are held. Names are cut to 15, values to 31 characters.
    int AddHeader(std::string_view name, std::string_view value);
    // Replaces the value of an existing header, otherwise adds it.
    void SetHeader(std::string_view name, std::string_view value);
    // "Units"/"[Units]" give the display units' name; otherwise the first 16 characters of the
    // value; "[Name]" not found is looked up as "Name"; "" when missing.
    std::string HeaderText(std::string_view name) const;
    long HeaderInt(std::string_view name) const;
    double HeaderFloat(std::string_view name) const;
    // First 16 characters of header i's name and value ("" out of range).
    std::string HeaderName(int i) const;
    std::string HeaderValue(int i) const;
    const TblHeader* Header(int i) const;

    // ---- Columns -----------------------------------------------------------------------------
    int FindColumn(std::string_view name) const;
    std::string ColumnName(int c) const;
    // The type code; -1 out of range.
    int ColumnType(int c) const;
    int ColumnLength(int c) const;
    int ColumnPlaces(int c) const;
    // Characters needed to show the column.
    int ColumnWidth(int c) const;
    const TblColumn* Column(int c) const;
    // Index, or -1 when the length is above 250, the type is not a type code or 200 columns are
    // held. The field follows the columns before it; the record length grows by the length (and
    // stays within 250).
    int AddColumn(std::string_view name, int type, int length, int places, int firstEnum = kNoEnum);

    // ---- Enumerations ------------------------------------------------------------------------
    // 0, or 1 when 50 entries are held. A column without a first entry gets this one.
    int AddEnum(int column, int value, std::string_view name);
    const TblEnum* Enum(int i) const;
    // The name of column c's entry with that value, or nullptr.
    const char* EnumName(int column, int value) const;

    // ---- Rows and cells ----------------------------------------------------------------------
    // Index of the new row, or -1 when 2048 rows are held. Copies the record length's worth of
    // bytes; a shorter record is zero-filled (an empty span gives an empty row).
    int AddRecord(std::span<const uint8_t> bytes);
    // The used bytes of a row (record length), empty out of range.
    std::span<const uint8_t> RowBytes(int row) const;

    // Besides numbers and the file form's codes, the no-value texts ".", ".." and "None" are
    // read as the no-value code of every 16- and 32-bit integer and level cell, rather than 0.
    void SetCellFromText(int row, int column, std::string_view text);
    // File form, as written to typed table files.
    std::string CellText(int row, int column) const;
    // Display form, for screen and paper.
    std::string CellDisplay(int row, int column) const;
    // The same two, appended to `out` (a whole table printed without a string per cell).
    void AppendCellText(std::string& out, int row, int column) const;
    void AppendCellDisplay(std::string& out, int row, int column) const;
    // "Under" gives -1e20; texts that are no number give 0; levels are shown in display units.
    double CellFloat(int row, int column) const;
    // "Under" gives -32767; otherwise the floating value truncated toward zero.
    long CellInt(int row, int column) const;
    // Display form of the column's smallest and largest value; "" for text, date, time and
    // enumeration columns.
    std::string ColumnMinText(int c) const;
    std::string ColumnMaxText(int c) const;
    // Stable ascending sort of the rows by CellFloat of column c.
    void SortByColumn(int c);

    // ---- Units -------------------------------------------------------------------------------
    LevelUnits FileUnits() const { return fileUnits_; }
    LevelUnits DisplayUnits() const { return displayUnits_; }
    void SetFileUnits(LevelUnits u) { fileUnits_ = u; }
    void SetDisplayUnits(LevelUnits u) { displayUnits_ = u; }
    // Tenths in the file units to tenths in dBm.
    int LevelToDbm(int tenths) const { return table::LevelToDbm(tenths, fileUnits_); }
    static int LevelFromDbm(int tenths, LevelUnits units) { return table::LevelFromDbm(tenths, units); }
    // A floating level from the file units to the display units.
    float ConvertLevel(double dB) const { return table::ConvertLevel(dB, fileUnits_, displayUnits_); }

    // ---- Instrument records ------------------------------------------------------------------
    // Size of every instrument record of this table: the record length raised to 32 when smaller
    // and to the next even number.
    int InstrumentRecordSize() const;
    // Record `index` (0 table information, then headers, columns, enumeration entries, rows) as
    // InstrumentRecordSize() bytes; empty when index is out of range. Record 0 raises the table's
    // own record length to 32 when it is smaller, as the meter expects.
    std::vector<uint8_t> RecordBytes(int index);
    // The same as text of two uppercase hexadecimal digits per byte.
    std::string RecordHex(int index);

    // Building from the instrument's records, one call per record after record 0 (see
    // ParseInfoRecord): each returns what the matching Add operation returns, or kRecordSkipped.
    // Header: name from byte 0, value from byte 16.
    int AddHeaderRecord(std::span<const uint8_t> record);
    // Column: type code, length, places, name from byte 3 (16 bytes when tableNumber is 3, with
    // the first enumeration entry at byte 19; otherwise 7 bytes and no first entry).
    int AddColumnRecord(std::span<const uint8_t> record, int tableNumber);
    // Enumeration entry: column, value, name from byte 2 (30 bytes).
    int AddEnumRecord(std::span<const uint8_t> record);
    // Data row of the record length.
    int AddRowRecord(std::span<const uint8_t> record) { return AddRecord(record); }

private:
    class LineReader;
    int ReadLines(LineReader& reader);
    void ParseColumnLine(std::string_view line);
    void ReportMessage(const char* text) const;
    // A field that does not fit in the record (a hostile column list can place one there) has no
    // bytes: it reads as zero and ignores writes. Inline: every cell read and written asks.
    const uint8_t* CellPtr(int row, int column, int* length) const {
        *length = 0;
        if (row < 0 || row >= rowCount_ || column < 0 || column >= columnCount_) return nullptr;
        const TblColumn& col = columns_[static_cast<size_t>(column)];
        if (col.offset < 0 || col.offset >= stride_) return nullptr;
        *length = std::min<int>(col.length, stride_ - col.offset);
        return RowPtr(row) + col.offset;
    }
    uint8_t* CellPtr(int row, int column, int* length) {
        return const_cast<uint8_t*>(static_cast<const TblFile*>(this)->CellPtr(row, column, length));
    }
    // The stored value of an integer-like cell, sign- or zero-extended by type.
    int64_t CellRaw(int row, int column) const;
    float CellFloatRaw(int row, int column) const;
    std::string DisplayOfRaw(int column, int64_t raw) const;
    void AppendDisplayOfRaw(std::string& out, int column, int64_t raw) const;
    uint8_t* RowPtr(int row) { return &records_[static_cast<size_t>(row) * static_cast<size_t>(stride_)]; }
    const uint8_t* RowPtr(int row) const {
        return &records_[static_cast<size_t>(row) * static_cast<size_t>(stride_)];
    }
    // Makes room in every held row for the record length (after a column was added or the length
    // raised), the new bytes zero.
    void FitStride();

    platform::Prompter* prompter_ = nullptr;
    int status_ = 0;
    // What the last read saw of the file's shape, for Problem().
    bool cutShort_ = false;     // it ended inside a line
    bool emptyFile_ = false;    // it held nothing but white space and padding
    bool binaryStart_ = false;  // its first line holds bytes no text file has
    bool namesRead_ = false;    // the line of column names after the column list was reached
    int problemLine_ = 0;       // the line (from 1) where reading stopped on a format error
    std::string path_;
    std::string fileDate_;
    int tableNumber_ = kCurrentTableNumber;
    int headerCount_ = 0;
    int columnCount_ = 0;
    int enumCount_ = 0;
    int rowCount_ = 0;
    int recordLength_ = 0;
    LevelUnits fileUnits_ = LevelUnits::dBm;
    LevelUnits displayUnits_ = LevelUnits::dBm;
    std::array<TblHeader, kMaxHeaders> headers_{};
    std::array<TblColumn, kMaxColumns> columns_{};
    std::array<TblEnum, kMaxEnums> enums_{};
    int stride_ = 0;  // bytes between rows in records_: the record length when they were stored
    // Left unset: every row is cleared to the stride when it is added.
    std::array<uint8_t, static_cast<size_t>(kMaxRows) * kRecordSize> records_;
};

}  // namespace table
