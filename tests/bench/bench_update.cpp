// A whole update run as the dialog does it: UPDATE on a 256 KiB main program at 115200 baud
// against the simulated meter, through the reset and the reconnect that reads the versions back.
// Compared with the line itself: every byte both ways at 10 bits a byte, plus the waits the
// settings ask for (twice "PortCloseTime" around the meter's restart, and the second the dialog
// waits before it reads the installed versions). What the line and the waits leave unexplained is
// printed as the remainder, with the host's own share of it (its turnarounds, summed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "instrument_sim.h"
#include "link/open_link.h"
#include "platform/profile.h"
#include "platform/std_event_loop.h"
#include "test_util.h"
#include "unit/flash/records.h"
#include "updater/app/flash_client_link.h"
#include "updater/app/update_run.h"
#include "updater/app/update_session.h"

namespace {

constexpr std::uint32_t kBaud = 115200;
constexpr std::uint32_t kBase = 0x80010000;  // sector 4 of the family 1 kind 3 layout ("Sp4")
constexpr std::size_t kSize = 256 * 1024;    // four 64 KiB sectors
constexpr int kPortCloseMs = 1000;
constexpr int kReadStartMs = 1000;

std::string ImageText() {
    std::mt19937 rng(42);
    flashtest::Bytes img(kSize);
    for (auto& v : img) v = static_cast<uint8_t>(rng());
    // The identification block the reconnect reads back.
    uint8_t* h = img.data() + kSize - 32;
    std::fill(h, h + 32, 0xFF);
    const std::string name = "VM-9Main";
    std::copy(name.begin(), name.end(), h);
    h[16] = 2;
    h[17] = 10;
    h[30] = 0x21;
    h[31] = 0x06;
    return flashtest::HexText(kBase, img);
}

void BM_FullUpdate256KiB(benchmark::State& state) {
    testutil::TempDir dir;
    std::filesystem::create_directories(dir.Path() + "meter");
    testutil::WriteFile(dir.File("VM-9.txt"),
                        "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n"
                        "Sp0\tBoot Program\tVM-9Boot\t1.00\t1\t0\r\n"
                        "Sp4\tMain Program\tVM-9Main\t2.10\t4\t0\r\n");
    testutil::WriteFile(dir.File("VM-9MainV210.hex"), ImageText());

    sim::SimOptions o;
    o.identity.model = sim::Model::Vm9;
    o.folder = dir.Path() + "meter";
    o.baud = kBaud;
    o.flash.family = 1;
    o.link = dir.File("link");
    o.restartDelayMs = 300;
    sim::InstrumentSim meter(o);
    std::string error;
    if (!meter.Start(&error)) return state.SkipWithError(error.c_str());

    platform::Profile settings(dir.File("Ostravane.ini"));
    settings.WriteString("Ports", "Com1", dir.File("link"));
    settings.WriteInt("Communication", "Port", 1);
    settings.WriteInt("Updates", "Source", 0);
    settings.WriteInt("Updates", "PortCloseTime", kPortCloseMs);
    platform::StdEventLoop loop;
    platform::ScriptedPrompter prompter;
    comm::LinkGlobals link;
    link.portOptions.ringSize = comm::kUpdaterRingSize;
    link.portOptions.searchUsb = false;
    link.portOptions.map.settings = &settings;
    updater::UpdaterHooks hooks;
    hooks.detectUsb = [] { return false; };
    hooks.writePortSetting = false;
    updater::UpdaterSession session(loop, prompter, settings, link, updater::FlashClientFactory(dir.Path()),
                                    dir.Path(), hooks);
    updater::ProgrammingRun run(session, loop, prompter, dir.Path());
    session.Start();
    if (!loop.RunUntil([&] { return session.Compared(); }, 120000) || !session.Controls().updateEnabled)
        return state.SkipWithError("the rows were not read");

    double programS = 0, totalS = 0, programWire = 0, totalWire = 0;
    std::size_t turnsBefore = 0;
    for (auto _ : state) {
        turnsBefore = meter.TurnaroundsNs().size();
        const sim::SimStats before = meter.Stats();
        const auto start = std::chrono::steady_clock::now();
        session.Update();
        // Programming ends where the dialog starts returning the meter to its main program.
        loop.RunUntil(
            [&] { return session.Controls().status.rfind("Reconnecting", 0) == 0 || !run.Running(); },
            30 * 60 * 1000);
        const auto programmed = std::chrono::steady_clock::now();
        const sim::SimStats mid = meter.Stats();
        loop.RunUntil([&] { return !run.Running(); }, 30 * 60 * 1000);
        const auto end = std::chrono::steady_clock::now();
        const sim::SimStats after = meter.Stats();
        if (run.Outcome() != updater::RunOutcome::Verified) return state.SkipWithError("the update failed");
        programS = std::chrono::duration<double>(programmed - start).count();
        totalS = std::chrono::duration<double>(end - start).count();
        programWire = static_cast<double>(mid.bytesIn + mid.bytesOut - before.bytesIn - before.bytesOut);
        totalWire = static_cast<double>(after.bytesIn + after.bytesOut - before.bytesIn - before.bytesOut);
        state.SetIterationTime(totalS);
    }
    const double programLimit = programWire * 10 / kBaud;
    const double waits = (2.0 * kPortCloseMs + kReadStartMs) / 1000;
    const double totalLimit = totalWire * 10 / kBaud + waits;
    state.counters["program_s"] = programS;
    state.counters["program_limit_s"] = programLimit;
    state.counters["program_over_pct"] = (programS / programLimit - 1) * 100;
    state.counters["total_s"] = totalS;
    state.counters["total_limit_s"] = totalLimit;
    state.counters["total_over_pct"] = (totalS / totalLimit - 1) * 100;
    state.counters["wire_bytes"] = totalWire;
    const double remainder = totalS - totalLimit;
    state.counters["remainder_s"] = remainder;
    state.counters["remainder_pct"] = remainder / totalS * 100;
    std::printf(
        "programming %.3f s for %.0f bytes (line %.3f s, %+.2f %%); whole update %.3f s for %.0f bytes "
        "(line + %.1f s of waits = %.3f s, %+.2f %%)\n",
        programS, programWire, programLimit, (programS / programLimit - 1) * 100, totalS, totalWire, waits,
        totalLimit, (totalS / totalLimit - 1) * 100);
    // The host's turnarounds in this run: from the end of an answer to its next command.
    auto turns = meter.TurnaroundsNs();
    turns.erase(turns.begin(), turns.begin() + static_cast<long>(std::min(turnsBefore, turns.size())));
    double hostS = 0;
    for (auto n : turns) hostS += static_cast<double>(n) * 1e-9;
    std::sort(turns.begin(), turns.end());
    const double median = turns.empty() ? 0 : static_cast<double>(turns[turns.size() / 2]) / 1000;
    state.counters["host_turnarounds_s"] = hostS;
    state.counters["turnaround_median_us"] = median;
    std::printf(
        "whole update %.3f s = line %.3f s + configured waits %.3f s + remainder %.3f s (%.1f %% of the "
        "whole); the host's %zu turnarounds add up to %.3f s of the remainder (median %.0f us), %.3f s "
        "lies outside them (the meter's answers, its restart, the reconnect)\n",
        totalS, totalLimit - waits, waits, remainder, remainder / totalS * 100, turns.size(), hostS, median,
        remainder - hostS);
    session.Exit();
}

BENCHMARK(BM_FullUpdate256KiB)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
