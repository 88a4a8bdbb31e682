// Reading and writing a full-size typed table: 2048 rows of 20 typed columns.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "table/tbl_file.h"

namespace {

// Builds the table text: header lines, a block of 20 column definitions, a blank line, a "names"
// line, then 2048 tab-separated rows, all ending in CRLF.
std::string MakeTable() {
    std::string s = "Table\t3\r\nModel\tKestrelS2\r\nUnits\tdBuV\r\nColumn\tType\tLength\tPlaces\r\n";
    // Each definition is name, type, length and places. The Enum column adds a code=label list,
    // and its cells are written as the labels "Yes" or "No".
    const char* cols[20] = {"Chan\tChar\t8\t0",
                            "Freq\tUint\t4\t2",
                            "Level\tLevel\t2\t1",
                            "CN\tInt\t2\t1",
                            "MER\tInt\t2\t1",
                            "BER\tFloat\t4\t0",
                            "Lock\tEnum\t1\t2\t0=No,1=Yes,",
                            "Date\tDate\t4\t0",
                            "Time\tTime\t3\t0",
                            "Tilt\tInt\t1\t0",
                            "Pol\tUint\t1\t0",
                            "Sym\tUint\t4\t0",
                            "Off\tInt\t4\t3",
                            "Pwr\tFloat\t4\t2",
                            "V\tLevel\t2\t1",
                            "A\tInt\t2\t2",
                            "Name\tChar\t12\t0",
                            "Id\tUint\t2\t0",
                            "Err\tInt\t4\t0",
                            "Snr\tFloat\t4\t1"};
    // The column block ends at the blank line appended after this loop.
    for (const char* c : cols) s += std::string(c) + "\r\n";
    s += "\r\nnames\r\n";
    char row[512];
    for (int r = 0; r < 2048; ++r) {
        // The cell values cycle with r. For example, r = 5 gives "C5", Freq 52.05, Level 45.5, BER
        // 1.25E-06, Lock "Yes" (5 % 3 is nonzero), date 05/06/2023 and time 12:05:35.
        std::snprintf(
            row, sizeof row,
            "C%d\t%d.%02d\t%d.%d\t%d.%d\t%d.%d\t1.25E-0%d\t%s\t05/%02d/2023\t12:%02d:%02d\t%d\t%d\t%d\t"
            "%d.%03d\t%d.%02d\t%d.%d\t%d.%02d\tTransponder%d\t%d\t%d\t%d.%d\r\n",
            r, 47 + r, r % 100, 40 + r % 30, r % 10, 20 + r % 15, r % 10, 25 + r % 10, r % 10, 1 + r % 8,
            r % 3 ? "Yes" : "No", 1 + r % 28, r % 60, (r * 7) % 60, r % 100 - 50, r % 2, 27500 + r, r % 5 - 2,
            r % 1000, 10 + r % 20, r % 100, 60 + r % 20, r % 10, r % 40, r % 100, r % 100, r, -r, 10 + r % 30,
            r % 10);
        s += row;
    }
    return s;
}

// Built once and shared by every benchmark, so generating the text is never timed.
const std::string& Text() {
    static const std::string text = MakeTable();
    return text;
}

void BM_ReadTable(benchmark::State& state) {
    auto t = std::make_unique<table::TblFile>();
    for (auto _ : state) {
        // One TblFile is reused across iterations, and each iteration reads the whole text again.
        int status = t->ReadTableText(Text());
        benchmark::DoNotOptimize(status);
    }
    // Lets the library report throughput as input text bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
    state.counters["rows"] = t->RowCount();
}
BENCHMARK(BM_ReadTable)->Unit(benchmark::kMillisecond);

void BM_ReadTableFromStream(benchmark::State& state) {
    auto t = std::make_unique<table::TblFile>();
    for (auto _ : state) {
        // The stream is built inside the loop, so copying the text into it is part of the timed
        // work.
        std::istringstream in(Text());
        benchmark::DoNotOptimize(t->ReadTable(in));
    }
}
BENCHMARK(BM_ReadTableFromStream)->Unit(benchmark::kMillisecond);

// The viewer's path: open a file on disk.
void BM_OpenTable(benchmark::State& state) {
    // mkstemp replaces the XXXXXX with a unique suffix and opens the file. It returns a negative
    // descriptor on failure.
    char path[] = "/tmp/bench_tableXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    // fdopen wraps the descriptor, so the fclose below also closes it.
    FILE* f = fdopen(fd, "wb");
    std::fwrite(Text().data(), 1, Text().size(), f);
    std::fclose(f);
    auto t = std::make_unique<table::TblFile>();
    // Only opening the already-written file is timed. The file is deleted after the loop.
    for (auto _ : state) benchmark::DoNotOptimize(t->OpenTable(path));
    std::remove(path);
}
BENCHMARK(BM_OpenTable)->Unit(benchmark::kMillisecond);

void BM_WriteTable(benchmark::State& state) {
    auto t = std::make_unique<table::TblFile>();
    // The table is filled once before the loop, so only the writing is timed.
    t->ReadTableText(Text());
    for (auto _ : state) {
        std::string out = t->WriteTableText();
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_WriteTable)->Unit(benchmark::kMillisecond);

void BM_RecordHexAll(benchmark::State& state) {
    auto t = std::make_unique<table::TblFile>();
    t->ReadTableText(Text());
    for (auto _ : state) {
        // Hex-formats every record, from index 0 to TotalRecords() - 1, in each iteration.
        for (int i = 0; i < t->TotalRecords(); ++i) benchmark::DoNotOptimize(t->RecordHex(i));
    }
}
BENCHMARK(BM_RecordHexAll)->Unit(benchmark::kMillisecond);

// What `lumatrace-cli show` and the table view do per cell: every cell in its display form, the
// date column in the user's short date.
void BM_DisplayAllCells(benchmark::State& state) {
    auto t = std::make_unique<table::TblFile>();
    t->ReadTableText(Text());
    for (auto _ : state) {
        for (int r = 0; r < t->RowCount(); ++r)
            for (int c = 0; c < t->ColumnCount(); ++c) benchmark::DoNotOptimize(t->CellDisplay(r, c));
    }
    // With every row read, this is 2048 × 20 = 40960 cells.
    state.counters["cells"] = t->RowCount() * t->ColumnCount();
}
BENCHMARK(BM_DisplayAllCells)->Unit(benchmark::kMillisecond);

void BM_SortByLevel(benchmark::State& state) {
    auto t = std::make_unique<table::TblFile>();
    for (auto _ : state) {
        state.PauseTiming();
        t->ReadTableText(Text());
        state.ResumeTiming();
        // Column 2 is Level (0 is Chan, 1 is Freq). Re-reading the text with the timer paused
        // gives every sort the same unsorted rows; without it, later iterations would sort rows
        // that are already sorted.
        t->SortByColumn(2);
    }
}
BENCHMARK(BM_SortByLevel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
