// The measurement archive at the size of years of work: 10 000 satellite reports of 14
// transponders on 250 sites, written once into a temporary folder, then
//   AddTenThousand   every file added into a new archive (read, hashed, parsed, one transaction each)
//   SiteQuery        one site's list in the full archive
//   CompareLastTwo   a site's last two measurements compared (both loaded, rows paired, sorted)
// The goals: adding under 60 s; a site query and a comparison under 50 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/comparison.h"
#include "archive/measurement_archive.h"

namespace fs = std::filesystem;

namespace {

// 10 000 reports over 250 sites gives 40 reports a site, the count that SiteQuery checks for every
// site.
constexpr int kFiles = 10000;
constexpr int kSites = 250;

// Report n belongs to site n % 250, and its date and time come from n. For n = 251 that is Site 1,
// 12/28/2016 at 10:11:04, since 251 % 12 = 11, 251 % 28 = 27, 251 / 250 = 1, 251 % 60 = 11 and 251
// / 60 = 4.
std::string Report(int n) {
    char head[256];
    std::snprintf(
        head, sizeof head,
        "Format\t2.4\nVersion\t9\nModel\tVM-9\nSerial\t804213\nLocation\tSite %d\nDate\t%02d/%02d/%04d\n"
        "Time\t10:%02d:%02d\n\n",
        n % kSites, 1 + n % 12, 1 + n % 28, 2015 + n / kSites % 10, n % 60, n / 60 % 60);
    std::string s = head;
    s += "Orbit\tTran\tFrequency\tLevel\tC/N \tIRD\tEb/No\tEs/No\t Lock "
         "\tPolar\tId\tDnLink\tFreqError\tMod\tCode\t"
         "Baud\tLnbV\tLnbI\tReqLim\tGrade\tBand\tManual\tAvgLim\tColumn\tMargin\t\n";
    // Each report has 14 rows, one per transponder, the count that CompareLastTwo expects. The
    // level -40 - ((7n + t) % 60) / 10 lies between -40.0 and -45.9 and moves with both the report
    // and the transponder.
    for (int t = 1; t <= 14; ++t) {
        char line[300];
        std::snprintf(
            line, sizeof line,
            "19.2\tTr %d\t%.3f\t%.1f\t%.1f\t70\t%.1f\t11.5\tLOCK\t%s\tID\t10714.000\t0.100\tDvb-S\t3/4\t"
            "27500\t18.2\t145\t8\tGood\t0\tTr %d\t10.0\t0\t0.0\t\n",
            t, 1100 + 38.36 * t, -40.0 - (n * 7 + t) % 60 / 10.0, 12.0 - (n + t) % 30 / 10.0,
            9.0 - (n + 2 * t) % 20 / 10.0, t % 2 ? "H" : "V", t);
        s += line;
    }
    return s + "\n";
}

struct Corpus {
    // The process id in the folder name keeps two runs at the same time from sharing files.
    fs::path dir = fs::temp_directory_path() / ("luma-bench-archive-" + std::to_string(getpid()));
    fs::path full = dir / "full.sqlite";
    // Writes all the report files and builds full.sqlite once. This happens on the first Files()
    // call, before any timed loop, and the query and comparison benchmarks read that database.
    Corpus() {
        fs::create_directories(dir / "files");
        for (int n = 0; n < kFiles; ++n)
            std::ofstream(dir / "files" / ("R" + std::to_string(n) + ".pop"), std::ios::binary) << Report(n);
        archive::MeasurementArchive a;
        a.Open(full.string());
        a.AddPaths({(dir / "files").string()}, {});
    }
    // The error_code overload of remove_all keeps a failed removal from throwing in the
    // destructor.
    ~Corpus() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// As a function-local static, the corpus is built on first use and removed at program exit.
Corpus& Files() {
    static Corpus c;
    return c;
}

void AddTenThousand(benchmark::State& state) {
    Corpus& c = Files();
    int round = 0;
    for (auto _ : state) {
        // Each round writes to a fresh database name, so none of the files is already in the
        // archive.
        const fs::path db = c.dir / ("new" + std::to_string(round++) + ".sqlite");
        archive::MeasurementArchive a;
        a.Open(db.string());
        auto results = a.AddPaths({(c.dir / "files").string()}, {});
        // The round is checked twice: by the results AddPaths returns and by the count of entries
        // the archive lists afterwards.
        if (results.size() != static_cast<size_t>(kFiles) || a.List({}).size() != static_cast<size_t>(kFiles))
            state.SkipWithError("not every file was added");
        // Deleting the database and its -wal and -shm side files is kept out of the timing.
        state.PauseTiming();
        std::error_code ec;
        for (const char* tail : {"", "-wal", "-shm"}) fs::remove(db.string() + tail, ec);
        state.ResumeTiming();
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(AddTenThousand)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void SiteQuery(benchmark::State& state) {
    archive::MeasurementArchive a;
    a.Open(Files().full.string());
    archive::ListFilter f;
    int n = 0;
    for (auto _ : state) {
        // The queries cycle through all 250 sites. Each must list 10000 / 250 = 40 reports.
        f.site = "Site " + std::to_string(n++ % kSites);
        auto list = a.List(f);
        if (list.size() != static_cast<size_t>(kFiles / kSites)) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(SiteQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

void CompareLastTwo(benchmark::State& state) {
    archive::MeasurementArchive a;
    a.Open(Files().full.string());
    int n = 0;
    for (auto _ : state) {
        archive::Comparison c;
        std::string error;
        if (!archive::LoadComparison(a, "Site " + std::to_string(n++ % kSites), 0, 0, &c, &error) ||
            c.rows.size() != 14)
            state.SkipWithError("no comparison");
        // Producing the comparison text is part of the timed work, not only the loading.
        std::string text = archive::CompareText(c);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(CompareLastTwo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
