// Typed table reader: read, show every cell, write, read again, and rebuild from the
// instrument records the table would be sent as.
#include <cstdint>
#include <memory>
#include <string_view>

#include "table/tbl_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    auto t = std::make_unique<table::TblFile>();
    t->ReadTableText(std::string_view(reinterpret_cast<const char*>(d), n));
    // Only the first 8 rows are shown, which bounds the work per input, while every column of
    // those rows is read both as display text and as an integer.
    for (int r = 0; r < t->RowCount() && r < 8; ++r)
        for (int c = 0; c < t->ColumnCount(); ++c) {
            (void)t->CellDisplay(r, c);
            (void)t->CellInt(r, c);
        }
    for (int c = 0; c < t->ColumnCount(); ++c) {
        (void)t->ColumnMinText(c);
        (void)t->ColumnMaxText(c);
        (void)t->ColumnWidth(c);
    }
    if (t->ColumnCount() > 0) t->SortByColumn(0);
    std::string w = t->WriteTableText();
    auto u = std::make_unique<table::TblFile>();
    // The written text goes through the reader again in a fresh table, so the writer's output is
    // itself reader input.
    u->ReadTableText(w);
    auto v = std::make_unique<table::TblFile>();
    // Record 0's counts split the records that follow: that many headers, then columns tagged with
    // its table number, then enums, and every record left over becomes a row; idx runs across all
    // four groups.
    auto info = table::ParseInfoRecord(t->RecordBytes(0));
    int idx = 1;
    for (int i = 0; i < info.headerCount; ++i) v->AddHeaderRecord(t->RecordBytes(idx++));
    for (int i = 0; i < info.columnCount; ++i) v->AddColumnRecord(t->RecordBytes(idx++), info.tableNumber);
    for (int i = 0; i < info.enumCount; ++i) v->AddEnumRecord(t->RecordBytes(idx++));
    while (idx < t->TotalRecords()) v->AddRowRecord(t->RecordBytes(idx++));
    for (int i = 0; i < t->TotalRecords(); ++i) (void)t->RecordHex(i);
    return 0;
}
