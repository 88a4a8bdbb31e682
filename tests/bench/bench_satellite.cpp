// Opening satellite documents: a remote limit scan and a text export of 2000 transponders each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "test_util.h"
#include "viewer/satellite/sat_data.h"

namespace {

// The transponder count that ScanText writes and that both benchmarks expect back from
// TransponderCount.
constexpr int kTransponders = 2000;

// Builds one JSON scan: a header with one satellite, then a SatTable array of kTransponders
// objects, one per line, whose fields cycle with i. For example, i = 41 gives Orbit "91.0W", Tran
// "10", Level -41.1, Freq 10741.250, Polar 2, Band 1.
std::string ScanText() {
    std::string s =
        "{\"Version\":9,\"Orbit\":\"101.0W\",\"Model\":\"VM-9\",\"Satellites\":[{\"Orbit\":\"101.0W\","
        "\"Satellite\":\"SES-1\"}],\"SatTable\":[";
    char buf[512];
    for (int i = 0; i < kTransponders; ++i) {
        // Every object but the first is prefixed with a comma, so the array stays valid JSON.
        std::snprintf(
            buf, sizeof buf,
            "%s{\"Orbit\":\"%d.0W\",\"Tran\":\"%d\",\"Level\":-%d.%d,\"Freq\":%d.250,\"CN\":12.%d,"
            "\"IRD\":1,\"EbNo\":8.0,\"EsNo\":9.1,\"Lock\":\"LOCK\",\"Polar\":%d,\"ID\":1,\"SigType\":4,"
            "\"DnLink\":1474.000,\"FreqErr\":0.100,\"CodeRate\":\"3/4\",\"Baud\":27500,\"LnbV\":18.0,"
            "\"LnbI\":250,\"LNB\":1,\"Grade\":1,\"MinLim\":50,\"AvgLim\":40.5,\"Band\":%d}\n",
            i ? "," : "", 90 + i % 40, i % 32 + 1, 40 + i % 20, i % 10, 10700 + i, i % 10, i % 2 + 1, i % 2);
        s += buf;
    }
    return s + "]}";
}

// Reads the JSON scan back and returns its text export, which the fixture saves as scan.pop so
// both benchmarks open the same transponders.
std::string ExportText(const std::string& scanPath) {
    satellite::CSatData doc;
    doc.Open(scanPath);
    return doc.ExportText();
}

// The members are initialised in declaration order, so dir exists before the two paths are taken
// from it. The scan must be written before ExportText reads it.
struct Files {
    testutil::TempDir dir;
    std::string scan = dir.File("scan.json");
    std::string pop = dir.File("scan.pop");
    Files() {
        testutil::WriteFile(scan, ScanText());
        testutil::WriteFile(pop, ExportText(scan));
    }
};

// The function-local static builds the files once, on first use, so neither timed loop pays for
// writing them.
Files& Fixture() {
    static Files f;
    return f;
}

void BM_OpenRemoteLimitScan(benchmark::State& state) {
    Files& f = Fixture();
    for (auto _ : state) {
        satellite::CSatData doc;
        doc.SetDataFolder(f.dir.Path());  // the converted table is written, as in the viewer
        doc.Open(f.scan);
        // A wrong count marks the run as an error instead of timing an incomplete read.
        if (doc.TransponderCount() != kTransponders) state.SkipWithError("wrong transponder count");
        benchmark::DoNotOptimize(doc.Summary());
    }
}
BENCHMARK(BM_OpenRemoteLimitScan)->Unit(benchmark::kMillisecond);

void BM_OpenTextExport(benchmark::State& state) {
    Files& f = Fixture();
    for (auto _ : state) {
        satellite::CSatData doc;
        doc.Open(f.pop);
        if (doc.TransponderCount() != kTransponders) state.SkipWithError("wrong transponder count");
        benchmark::DoNotOptimize(doc.Summary());
    }
}
BENCHMARK(BM_OpenTextExport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
