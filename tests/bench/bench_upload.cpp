// Uploading a 2048-row typed table from the simulated meter at 115200 baud, against what the line
// itself allows: every byte of every frame both ways at 10 bits a byte.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "instrument_sim.h"
#include "link/open_link.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/std_event_loop.h"
#include "table/tbl_file.h"
#include "test_util.h"
#include "viewer/transfer/drive_sections.h"
#include "viewer/transfer/transfer_runner.h"
#include "viewer/transfer/transfer_session.h"

namespace {

constexpr std::uint32_t kBaud = 115200;

// Bytes on the line for one upload of `t` named `name`: open, every record, end of file, close.
double WireBytes(table::TblFile& t, const std::string& name) {
    double bytes = 0;
    bytes += (1 + name.size() + 3) + 1;  // "O" + name, ACK
    for (int i = 0; i < t.TotalRecords(); ++i) bytes += 4 + (1 + t.RecordHex(i).size() + 3);
    bytes += 4 + 5;  // "P", bare "P" answer
    bytes += 4 + 1;  // "O", ACK
    return bytes;
}

void BM_Upload2048Rows(benchmark::State& state) {
    testutil::TempDir dir;
    std::filesystem::create_directories(dir.Path() + "meter/A");
    auto t = std::make_unique<table::TblFile>();
    t->AddHeader("Start Freq", "5400");
    t->AddHeader("Stop Freq", "86000");
    int f = t->AddColumn("Freq", table::kUint32, 4, 2);
    int l = t->AddColumn("Level", table::kLevel, 2, 1);
    int r = t->AddColumn("Ref Lvl", table::kLevel, 2, 1);
    for (int i = 0; i < table::kMaxRows; ++i) {
        int row = t->AddRecord({});
        t->SetCellFromText(row, f, std::to_string(54 + i * 0.39));
        t->SetCellFromText(row, l, std::to_string(-20 + (i % 50) * 0.5));
        t->SetCellFromText(row, r, "-10.0");
    }
    t->SaveTable(dir.Path() + "meter/A/BIG.CSPC");
    const double wire = WireBytes(*t, "A:BIG.CSPC");

    sim::SimOptions o;
    o.identity.model = sim::Model::Vm9;
    o.folder = dir.Path() + "meter";
    o.baud = kBaud;
    sim::InstrumentSim sim(o);
    std::string error;
    if (!sim.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    platform::StdEventLoop loop;
    platform::ScriptedPrompter prompter;
    platform::Profile settings(dir.File("Lumatrace.ini"));
    transfer::EnsureDriveSections(settings);
    comm::LinkGlobals g;
    g.port = 1;
    g.settings.baud = kBaud;
    g.portOptions.searchUsb = false;
    g.portOptions.map.fixedPort = 1;
    g.portOptions.map.fixedDevice = sim.PtyPath();
    transfer::TransferHooks hooks;
    hooks.detectUsb = [] { return false; };
    hooks.askOverwrite = [](const std::string&) { return transfer::OverwriteChoice::OverwriteAll; };
    transfer::TransferSession session(loop, prompter, settings, g, dir.Path() + "data", hooks);
    transfer::TransferRunner runner(loop, session);
    if (!runner.Connect()) {
        state.SkipWithError("no connection");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        std::vector<std::string> missing;
        auto start = std::chrono::steady_clock::now();
        runner.Upload({"BIG.CSPC"}, false, &missing);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    // The figures that matter: time measured, what the line allows, and how far above it.
    const double limit = wire * 10 / kBaud;
    state.counters["upload_s"] = seconds;
    state.counters["line_limit_s"] = limit;
    state.counters["ratio"] = seconds / limit;
    state.counters["over_limit_pct"] = (seconds / limit - 1) * 100;
    state.counters["records"] = t->TotalRecords();
    // Time the host takes from the end of one answer to the start of its next command; the mean
    // carries the scheduling tail of a busy machine, the median what the host itself costs.
    auto turns = sim.TurnaroundsNs();
    if (!turns.empty()) {
        std::sort(turns.begin(), turns.end());
        double sum = 0;
        for (auto n : turns) sum += static_cast<double>(n);
        auto at = [&](double q) {
            auto i = static_cast<std::size_t>(q * static_cast<double>(turns.size() - 1));
            return static_cast<double>(turns[i]) / 1000;
        };
        state.counters["turnaround_mean_us"] = sum / static_cast<double>(turns.size()) / 1000;
        state.counters["turnaround_median_us"] = at(0.5);
        state.counters["turnaround_p99_us"] = at(0.99);
    }
    std::printf("upload %.3f s, line limit %.3f s, ratio %.3f (%+.1f %%)\n", seconds, limit, seconds / limit,
                (seconds / limit - 1) * 100);
    comm::CloseLink(g);
}

BENCHMARK(BM_Upload2048Rows)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
