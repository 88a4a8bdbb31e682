// Programming a 256 KiB Intel HEX image into the simulated meter's family 1 flash at 115200 baud,
// against what the line itself allows: every byte of every command and answer at 10 bits a byte.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "instrument_sim.h"
#include "integration/flash_host.h"
#include "test_util.h"
#include "unit/flash/records.h"

namespace {

constexpr std::uint32_t kBaud = 115200;
constexpr std::uint32_t kBase = 0x80010000;  // sector 4 of the family 1 kind 3 layout ("Sp4")
constexpr std::size_t kSize = 256 * 1024;    // four 64 KiB sectors
constexpr std::uint16_t kRecLen = 256;

std::string ImageText() {
    std::mt19937 rng(42);
    flashtest::Bytes img(kSize);
    for (auto& v : img) v = static_cast<uint8_t>(rng());
    return flashtest::HexText(kBase, img);
}

// Bytes on the line for the whole run: the erase, every record and the end, each a frame
// (payload + 3) answered by one ACK byte.
double WireBytes(flash::FlashClient& client, const flash::SectorSpec& spec, flash::HexData& img) {
    double bytes = (17 + 3) + 1 + (1 + 3) + 1;
    client.SetSpec(spec);
    const std::uint32_t offset = kBase - img.Page0() * 0x10000u;
    img.InitDownload(kRecLen);
    while (auto r = img.NextRecord()) {
        const int sector = flash::SectorOf(spec.family, spec.memKind, r->page * 0x10000u + offset);
        bytes +=
            static_cast<double>(client.ProgramRecordPayload(sector, r->address, r->bytes, r->length).size()) +
            3 + 1;
    }
    return bytes;
}

void BM_Program256KiBHex(benchmark::State& state) {
    testutil::TempDir dir;
    std::filesystem::create_directories(dir.Path() + "meter");
    flash::HexData img;
    if (!img.ReadText(ImageText(), "bench.hex")) return state.SkipWithError(img.ErrorText().c_str());
    const flash::SectorSpec spec = flash::ParseSectorSpec("Sp4");

    sim::SimOptions o;
    o.identity.model = sim::Model::Vm9;
    o.folder = dir.Path() + "meter";
    o.baud = kBaud;
    o.flash.family = 1;
    sim::InstrumentSim sim(o);
    std::string error;
    if (!sim.Start(&error)) return state.SkipWithError(error.c_str());
    testflash::FlashHost host(sim.PtyPath(), kBaud);
    const double wire = WireBytes(host.Client(), spec, img);
    const double limit = wire * 10 / kBaud;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = host.ProgramHex(spec, 4, img, kRecLen);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (rc != 0) return state.SkipWithError("programming failed");
    }
    state.counters["program_s"] = seconds;
    state.counters["line_limit_s"] = limit;
    state.counters["ratio"] = seconds / limit;
    state.counters["over_limit_pct"] = (seconds / limit - 1) * 100;
    state.counters["wire_bytes"] = wire;
    // Time the host takes from the end of one answer to the start of its next command; the mean
    // carries the scheduling tail of a busy machine, the median what the host itself costs.
    auto turns = sim.TurnaroundsNs();
    if (!turns.empty()) {
        std::sort(turns.begin(), turns.end());
        double sum = 0;
        for (auto n : turns) sum += static_cast<double>(n);
        const double mean = sum / static_cast<double>(turns.size()) / 1000;
        const double median = static_cast<double>(turns[turns.size() / 2]) / 1000;
        const double p99 = static_cast<double>(turns[(turns.size() - 1) * 99 / 100]) / 1000;
        state.counters["turnaround_mean_us"] = mean;
        state.counters["turnaround_median_us"] = median;
        state.counters["turnaround_p99_us"] = p99;
        // What the host itself adds to the line time: its median turnaround on every command.
        state.counters["host_cost_pct"] = median * 1e-6 * static_cast<double>(turns.size()) / limit * 100;
        std::printf("host turnaround: median %.0f us, mean %.0f us, p99 %.0f us over %zu commands\n", median,
                    mean, p99, turns.size());
    }
    std::printf("program %.3f s, line limit %.3f s, ratio %.4f (%+.2f %%), %.0f bytes on the line\n", seconds,
                limit, seconds / limit, (seconds / limit - 1) * 100, wire);
}

BENCHMARK(BM_Program256KiBHex)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
