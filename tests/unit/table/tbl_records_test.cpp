// Upload records decoded into a typed table, record by record.
#include "table/tbl_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using table::TableRecordResult;
using Bytes = std::vector<std::uint8_t>;

// Each fixture is opened, its text form kept, and its records fed one by one through
// DecodeTableRecord into an empty table. The rebuilt table must then write the same text. Units
// are copied from the source directly rather than through the records. The counters' index must
// end equal to the record count.
TEST(TblRecords, DecodingTheRecordsOfATableRebuildsIt) {
    for (const char* name : {"sample.csv", "spectrum.tbl"}) {
        SCOPED_TRACE(name);
        auto src = std::make_unique<table::TblFile>();
        ASSERT_EQ(src->OpenTable(std::string(LUMA_TEST_DATA) + "/table/" + name), 0);
        const std::string before = src->WriteTableText();
        auto dst = std::make_unique<table::TblFile>();
        table::TblRecordCounters c;
        // Every record has to decode Ok, and a failure names its record index in the message.
        for (int i = 0; i < src->TotalRecords(); ++i)
            ASSERT_EQ(table::DecodeTableRecord(c, *dst, src->RecordBytes(i)), TableRecordResult::Ok) << i;
        dst->SetFileUnits(src->FileUnits());
        EXPECT_EQ(dst->WriteTableText(), before);
        EXPECT_EQ(c.index, src->TotalRecords());
    }
}

// Each case feeds its records to a fresh table and counters, then checks the last result, the
// counters' index and the column count. The first four header bytes show their bounds: 64, 200,
// 250 and 3 pass, while 65, 201, 251 or 4 return Unsupported and leave the index at 0.
TEST(TblRecords, EachStageOfTheStreamHasItsOutcome) {
    const Bytes column = {1, 2, 0, 'L', 'v', 0};
    // A record starting with 0xFF is taken without advancing the index. So header, this record and
    // a column end with index 2 and one column.
    const Bytes unused = {0xFF, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<Bytes> records;
        TableRecordResult last;
        int index, columns;
    } cases[] = {
        {"64 headers, 200 columns, 250 bytes, table 3", {{64, 200, 250, 3, 0}}, TableRecordResult::Ok, 1, 0},
        {"65 headers", {{65, 1, 2, 3, 0}}, TableRecordResult::Unsupported, 0, 0},
        {"201 columns", {{0, 201, 2, 3, 0}}, TableRecordResult::Unsupported, 0, 0},
        {"record length 251", {{0, 1, 251, 3, 0}}, TableRecordResult::Unsupported, 0, 0},
        {"table number 4", {{0, 1, 2, 4, 0}}, TableRecordResult::Unsupported, 0, 0},
        {"unused column record does not count",
         {{0, 1, 2, 3, 0}, unused, column},
         TableRecordResult::Ok,
         2,
         1},
        {"column of length 251", {{0, 1, 2, 3, 0}, {1, 251, 0, 'x', 0}}, TableRecordResult::BadColumn, 1, 0},
        {"enumeration entry without room", {{0, 0, 2, 3, 51}}, TableRecordResult::Ok, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto t = std::make_unique<table::TblFile>();
        table::TblRecordCounters c;
        TableRecordResult r = TableRecordResult::Ok;
        // Only the last result is kept, so a case is judged by its final record alone.
        for (const Bytes& rec : k.records) r = table::DecodeTableRecord(c, *t, rec);
        EXPECT_EQ(r, k.last);
        EXPECT_EQ(c.index, k.index);
        EXPECT_EQ(t->ColumnCount(), k.columns);
    }
}

// After a header whose fifth byte is 51 and one more record, 50 entry records decode Ok. The next
// one returns BadEnumeration and the count stays 50.
TEST(TblRecords, FiftyFirstEnumerationEntryAndFullTableStop) {
    auto t = std::make_unique<table::TblFile>();
    table::TblRecordCounters c;
    ASSERT_EQ(table::DecodeTableRecord(c, *t, Bytes{0, 1, 2, 3, 51}), TableRecordResult::Ok);
    ASSERT_EQ(table::DecodeTableRecord(c, *t, Bytes{6, 1, 2, 'e', 0}), TableRecordResult::Ok);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(table::DecodeTableRecord(c, *t, Bytes{0, static_cast<std::uint8_t>(i), 'v', 0}),
                  TableRecordResult::Ok);
    EXPECT_EQ(table::DecodeTableRecord(c, *t, Bytes{0, 50, 'v', 0}), TableRecordResult::BadEnumeration);
    EXPECT_EQ(t->EnumCount(), 50);

    // A header plus one column record opens a table that takes 2048 row records. The 2049th
    // returns BadRow and leaves RowCount at 2048.
    auto rows = std::make_unique<table::TblFile>();
    table::TblRecordCounters rc;
    ASSERT_EQ(table::DecodeTableRecord(rc, *rows, Bytes{0, 1, 2, 3, 0}), TableRecordResult::Ok);
    ASSERT_EQ(table::DecodeTableRecord(rc, *rows, Bytes{1, 2, 0, 'n', 0}), TableRecordResult::Ok);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(table::DecodeTableRecord(rc, *rows, Bytes{1, 0}), TableRecordResult::Ok);
    EXPECT_EQ(table::DecodeTableRecord(rc, *rows, Bytes{1, 0}), TableRecordResult::BadRow);
    EXPECT_EQ(rows->RowCount(), 2048);
}

}  // namespace
