// Loading and iterating firmware images, beside srec_cat converting the same files to binary.
// The files are made once per run from a random binary by srec_cat itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "updater/flash/hex_data.h"
#include "updater/flash/mot_data.h"

// posix_spawn receives this process's environment through environ.
extern char** environ;

namespace {

// Walks the colon-separated entries of PATH, using /usr/bin:/bin when PATH is unset, and returns
// the first executable match or "". For "/a::/b" it tries "/a/srec_cat", then "/srec_cat" for the
// empty entry, then "/b/srec_cat". Letting start reach dirs.size() also tries an empty entry after
// a trailing colon.
std::string Which(const char* tool) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + tool;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// argv[0] must be a full path, because posix_spawn does not search PATH; that is why callers pass
// the result of Which. Spawn returns true only when the child exits normally with status 0.
bool Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // srec_cat warns about files without a start address; keep the report readable.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2, the child's stderr, is opened on /dev/null.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    // Waits for this child alone. A failed wait counts as a failure of the run.
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Files {
    std::string tool, dir, hex, srec;
    bool ok = false;

    // When srec_cat is missing, ok stays false and every benchmark that needs the files skips with
    // an error. The .hex file is 1 MiB of binary and the .s19 file 64 KiB.
    Files() {
        tool = Which("srec_cat");
        if (tool.empty()) return;
        dir = (std::filesystem::temp_directory_path() / ("bench-images-" + std::to_string(::getpid())))
                  .string();
        std::filesystem::create_directories(dir);
        // Thanks to && the .s19 file is made only if the .hex file was. The paths are set either
        // way, but only ok tells whether they exist.
        ok = Make(1 << 20, "-Intel", dir + "/image.hex") && Make(1 << 16, "-Motorola", dir + "/image.s19");
        hex = dir + "/image.hex";
        srec = dir + "/image.s19";
    }
    ~Files() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }

    // Seeding with the size makes each file's content the same on every run. About one step in 16
    // writes a run of 1 to 512 0xFF bytes, and the rest are random bytes. The i < size test cuts
    // the last run at the end.
    bool Make(size_t size, const char* format, const std::string& out) {
        std::mt19937 rng(static_cast<unsigned>(size));
        std::string bin(size, '\0');
        for (size_t i = 0; i < size;) {
            if (rng() % 16 == 0) {
                for (size_t run = 1 + rng() % 512; run > 0 && i < size; --run) bin[i++] = '\xFF';
            } else {
                bin[i++] = static_cast<char>(rng());
            }
        }
        const std::string binPath = out + ".in.bin";
        std::ofstream(binPath, std::ios::binary) << bin;
        // srec_cat reads the binary and writes it out in the requested format.
        return Spawn({tool, binPath, "-Binary", "-o", out, format});
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

uint64_t FileSize(const std::string& path) {
    return std::filesystem::file_size(path);
}

void BM_HexLoad1MiB(benchmark::State& state) {
    Files& f = TheFiles();
    if (!f.ok) return state.SkipWithError("srec_cat is not available");
    flash::HexData img;  // allocated once, as per component in the updater
    const bool iterate = state.range(0) != 0;
    for (auto _ : state) {
        if (!img.Read(f.hex)) return state.SkipWithError(img.ErrorText().c_str());
        if (iterate) {
            img.InitDownload(256);
            uint64_t bytes = 0;
            while (auto r = img.NextRecord()) bytes += r->length;
            benchmark::DoNotOptimize(bytes);
        }
    }
    // The byte rate is counted over the size of the text file, not over the image it holds.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize(f.hex)));
}
BENCHMARK(BM_HexLoad1MiB)->ArgName("iterate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SrecLoad64KiB(benchmark::State& state) {
    Files& f = TheFiles();
    if (!f.ok) return state.SkipWithError("srec_cat is not available");
    flash::MotData img;
    const bool iterate = state.range(0) != 0;
    for (auto _ : state) {
        if (!img.Read(f.srec)) return state.SkipWithError(img.ErrorText().c_str());
        if (iterate) {
            // Records of 16 bytes here against 256 for the hex image, so this loop yields many
            // more records per byte.
            img.InitDownload(16);
            uint64_t bytes = 0;
            while (auto r = img.NextRecord()) bytes += r->length;
            benchmark::DoNotOptimize(bytes);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize(f.srec)));
}
BENCHMARK(BM_SrecLoad64KiB)->ArgName("iterate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// srec_cat reading the same file and writing it as binary, run as a process each time.
void SrecCatToBinary(benchmark::State& state, const std::string& in, const char* format) {
    Files& f = TheFiles();
    if (!f.ok) return state.SkipWithError("srec_cat is not available");
    const std::string out = f.dir + "/out.bin";
    // Every iteration starts a new srec_cat process, so the figure includes process start-up as
    // well as the conversion.
    for (auto _ : state)
        if (!Spawn({f.tool, in, format, "-o", out, "-Binary"})) return state.SkipWithError("srec_cat failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize(in)));
}

void BM_SrecCatHex1MiB(benchmark::State& state) {
    SrecCatToBinary(state, TheFiles().hex, "-Intel");
}
BENCHMARK(BM_SrecCatHex1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SrecCatSrec64KiB(benchmark::State& state) {
    SrecCatToBinary(state, TheFiles().srec, "-Motorola");
}
BENCHMARK(BM_SrecCatSrec64KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
