// Host turnaround over a pseudo-terminal: from the last byte of an answer arriving to the first
// byte of the next command leaving, over 1000 record reads from the simulated meter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "instrument_sim.h"
#include "link/open_link.h"
#include "platform/std_event_loop.h"

namespace {

void BM_RecordReadTurnaround(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("luma-bench-link-" + std::to_string(::getpid()));
    fs::create_directories(dir / "A");
    {
        // 1000 lines of 128 copies of one hex digit, cycling 0 to F. The loop below expects
        // exactly 1000 record reads.
        std::ofstream f(dir / "A" / "BIG.SPC.rec");
        for (int i = 0; i < 1000; ++i) f << std::string(128, "0123456789ABCDEF"[i % 16]) << "\n";
    }
    sim::SimOptions o;
    o.folder = dir.string();
    sim::InstrumentSim meter(o);
    std::string error;
    if (!meter.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }

    platform::StdEventLoop loop;
    comm::LinkGlobals g;
    bool answered = false;
    int code = 0;
    // Port events are passed to the channel once it exists. A channel message marks the exchange
    // answered and keeps its code for Parse.
    auto target = loop.AddTarget([&](const platform::LoopMessage& m) {
        if (m.id == comm::kPortMessage && g.channel) g.channel->OnPortEvent(static_cast<int>(m.wParam));
        if (m.id == comm::kChannelMessage) {
            answered = true;
            code = static_cast<int>(m.wParam);
        }
    });
    // The link uses the fixed port 1 mapped to the simulator's pseudo-terminal, with no USB
    // search.
    g.port = 1;
    g.portOptions.searchUsb = false;
    g.portOptions.map.fixedPort = 1;
    g.portOptions.map.fixedDevice = meter.PtyPath();
    if (comm::OpenLink(g, loop, target, nullptr) != 0) {
        state.SkipWithError("cannot open the link");
        return;
    }
    // Clears answered, sends one command, then runs the loop until the answer arrives or the limit
    // of 10000 passed to RunUntil is reached. It returns what the protocol parses from the code.
    auto exchange = [&](auto send) {
        answered = false;
        send(*g.protocol);
        loop.RunUntil([&] { return answered; }, 10000);
        return g.protocol->Parse(code);
    };

    std::vector<std::int64_t> samples;
    for (auto _ : state) {
        std::size_t before = meter.TurnaroundsNs().size();
        exchange([](comm::InstrumentProtocol& p) { return p.OpenFile("BIG.SPC"); });
        int reads = 0;
        // Reads continue until an answer is not a record, which ends the file.
        while (exchange([](comm::InstrumentProtocol& p) { return p.ReadRecord(); }) == comm::RespRecord)
            ++reads;
        exchange([](comm::InstrumentProtocol& p) { return p.CloseFile(); });
        if (reads != 1000) state.SkipWithError("short file");
        auto all = meter.TurnaroundsNs();
        // Only the turnarounds recorded during this round are kept, minus the first of them.
        samples.insert(samples.end(), all.begin() + static_cast<long>(before) + 1, all.end());
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        // Takes the nearest lower rank. With 1000 samples, q = 0.99 gives index 989.01, truncated
        // to 989, and the value is turned from ns into µs.
        auto at = [&](double q) {
            return samples[static_cast<std::size_t>(q * (samples.size() - 1))] / 1000.0;
        };
        state.counters["median_us"] = at(0.5);
        state.counters["p99_us"] = at(0.99);
        state.counters["max_us"] = samples.back() / 1000.0;
        state.counters["samples"] = static_cast<double>(samples.size());
    }
    // The link is closed before its target is removed and before the meter stops.
    comm::CloseLink(g);
    loop.RemoveTarget(target);
    meter.Stop();
    fs::remove_all(dir);
}
BENCHMARK(BM_RecordReadTurnaround)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
