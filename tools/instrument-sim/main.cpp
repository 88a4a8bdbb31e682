// instrument-sim: a simulated meter on a pseudo-terminal for tests, demos and development.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "instrument_sim.h"
#include "platform/cli.h"
#include "platform/version.h"

namespace {
// Written only by OnSignal and polled by the wait loop in main every 50 ms; `volatile
// sig_atomic_t` is the type a signal handler may store to.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

// Printed to stdout for --help and to stderr after any argument error, which then exits with 64.
const char* kUsage =
    "usage: instrument-sim --model WORD --dir FOLDER [--link PATH] [--baud N] [--serial S]\n"
    "       [--version V] [--module M] [--module-name NAME] [--hardware H] [--option N]\n"
    "       [--fault nak=P,sum=P,drop=P,delay=MS,dropport=N,lost=P,late=P,latems=MS,ctl=P,cut=P,\n"
    "                change=P,lostcreate=P,KIND@CN...] [--seed N] [--refuse-existing]\n"
    "       [--usb-list FILE] [--usb-serial S]\n"
    "       [--family F [--layout KIND] [--fill HEX] [--preload ADDR=FILE]... [--module-version N=MAJ.MIN "
    "NAME]...\n"
    "        [--status-steps N] [--module-end FRAME] [--keep-program] [--restart-delay MS] [--slow-main MS]\n"
    "        [--dump DIR] [--model-after-restart TEXT]]\n"
    "--family gives the meter a flash side laid out as that family's (0..5; --layout picks the memory\n"
    "kind of its main flash); --preload copies a binary file into flash at a hexadecimal address;\n"
    "--dump writes flash, modules and stored module images to DIR when the meter stops.\n"
    "--slow-main MS: after a switch to the main program that keeps the port (families 0 and 4)\n"
    "the meter answers the identity request with NAK for MS milliseconds while it starts.\n"
    "--module-end FRAME: what a module sends when its update ends (default \"sC864Update complete\",\n"
    "status 200; \"sC9...\" is status 201, a failed update). --keep-program: \"S0\"/\"S1\" are\n"
    "acknowledged, but the meter goes on running the program it runs.\n"
    "--model-after-restart TEXT: after its first restart the meter's identity names the model TEXT.\n"
    "--relink PATH: after its first restart the meter comes back under PATH instead of --link.\n"
    "KIND@CN puts one fault (nakbyte, ackbyte, cut, change, lost, late) on the answer to the N-th\n"
    "command that begins with letter C, e.g. cut@P5. --refuse-existing answers a create for a name\n"
    "the drive holds with status 15.\n"
    "Opens a pseudo-terminal, prints its path and answers as a meter until stdin closes or a signal.\n";
}  // namespace

// Parses the arguments into SimOptions, starts the meter, prints its pty path and waits for SIGINT
// or SIGTERM before stopping it and reporting what it did to its answers. Exit codes: 64 for bad
// arguments, 1 when Start fails, 0 otherwise.
int main(int argc, char** argv) {
    // "--version V" sets the simulated meter's firmware version; alone it asks for the program's own.
    if (argc == 2 && std::string(argv[1]) == "--version") {
        platform::PrintVersion("instrument-sim");
        return 0;
    }
    std::vector<std::string> words(argv + 1, argv + argc);
    // The three names listed here are read only with Has, as switches. Every other option is read
    // with Get.
    platform::CliArgs args(words, {"help", "refuse-existing", "keep-program"});
    if (args.Has("help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // --model and --dir are required, and no bare word may follow. The parser's error, if any,
    // goes first with its own newline, then the usage.
    if (!args.Error().empty() || !args.Get("model") || !args.Get("dir") || !args.Positional().empty()) {
        std::fprintf(stderr, "%s%s%s", args.Error().c_str(), args.Error().empty() ? "" : "\n", kUsage);
        return 64;
    }
    sim::SimOptions o;
    if (!sim::ModelFromWord(*args.Get("model"), &o.identity.model)) {
        std::fprintf(stderr, "instrument-sim: unknown model word \"%s\"\n", args.Get("model")->c_str());
        return 64;
    }
    o.folder = *args.Get("dir");
    o.link = args.Get("link", "");
    o.relink = args.Get("relink", "");
    o.modelAfterRestart = args.Get("model-after-restart", "");
    // strtoul is not checked, so a non-numeric --baud gives 0, which means no throttling.
    o.baud = static_cast<std::uint32_t>(std::strtoul(args.Get("baud", "0").c_str(), nullptr, 10));
    // Absent options keep MeterIdentity's defaults ("1234567", "1.23", "MAIN", ...).
    o.identity.serial = args.Get("serial", o.identity.serial);
    o.identity.version = args.Get("version", o.identity.version);
    o.identity.module = args.Get("module", o.identity.module);
    o.identity.moduleAnswerName = args.Get("module-name", o.identity.moduleAnswerName);
    o.identity.hardware = args.Get("hardware", o.identity.hardware);
    o.identity.option = std::atoi(args.Get("option", "0").c_str());
    o.seed = std::strtoull(args.Get("seed", "1").c_str(), nullptr, 10);
    o.usbList = args.Get("usb-list", "");
    o.usbSerial = args.Get("usb-serial", o.usbSerial);
    // The whole text must be a decimal number in 0..5 other than 3. For example, "3" and "2x" are
    // both refused; for "2x", end stops at 'x'.
    if (auto family = args.Get("family")) {
        char* end = nullptr;
        const long f = std::strtol(family->c_str(), &end, 10);
        if (*end != '\0' || f < 0 || f > 5 || f == 3) {
            std::fprintf(stderr, "instrument-sim: --family takes 0, 1, 2, 4 or 5\n");
            return 64;
        }
        o.flash.family = static_cast<int>(f);
    }
    // Without --layout, -1 is passed on.
    o.flash.layout = std::atoi(args.Get("layout", "-1").c_str());
    // Read as hexadecimal and cut to its low byte, so "FF" gives 0xFF and "1FF" also gives 0xFF.
    o.flash.fill = static_cast<std::uint8_t>(std::strtoul(args.Get("fill", "0").c_str(), nullptr, 16));
    // Each --preload is split at its first '=' with a hexadecimal address. For example,
    // "8000=boot.bin" gives address 0x8000 and file "boot.bin".
    for (const std::string& p : args.All("preload")) {
        const auto eq = p.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "instrument-sim: --preload takes ADDR=FILE\n");
            return 64;
        }
        o.flash.preload.emplace_back(
            static_cast<std::uint32_t>(std::strtoul(p.substr(0, eq).c_str(), nullptr, 16)), p.substr(eq + 1));
    }
    // The index before '=' is decimal and the rest is kept as text. A repeated index keeps the
    // last one given.
    for (const std::string& m : args.All("module-version")) {
        const auto eq = m.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "instrument-sim: --module-version takes N=MAJ.MIN NAME\n");
            return 64;
        }
        o.flash.moduleVersions[std::atoi(m.substr(0, eq).c_str())] = m.substr(eq + 1);
    }
    o.flash.statusSteps = std::atoi(args.Get("status-steps", "3").c_str());
    o.flash.slowMainMs = std::atoi(args.Get("slow-main", "0").c_str());
    o.flash.moduleEnd = args.Get("module-end", o.flash.moduleEnd);
    o.flash.keepProgram = args.Has("keep-program");
    o.restartDelayMs = std::atoi(args.Get("restart-delay", "300").c_str());
    o.dumpDir = args.Get("dump", "");
    o.refuseExisting = args.Has("refuse-existing");
    // An absent --fault hands ParseFaults an empty text.
    if (!sim::ParseFaults(args.Get("fault", ""), &o.faults)) {
        std::fprintf(stderr, "instrument-sim: bad --fault text\n");
        return 64;
    }
    sim::InstrumentSim s(o);
    std::string error;
    if (!s.Start(&error)) {
        std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
        return 1;
    }
    // The path is flushed at once, so a parent reading this pipe sees it while the meter is still
    // serving.
    std::printf("%s\n", s.PtyPath().c_str());
    std::fflush(stdout);
    // Both signals only set g_stop. SIGPIPE is ignored so a write to a closed pipe fails instead
    // of ending the process.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    while (!g_stop) usleep(50 * 1000);
    // Stop comes before Stats, so the counts printed are final.
    s.Stop();
    // What the meter did to its answers, for a soak to sort its runs by.
    const sim::SimStats st = s.Stats();
    // These go to stderr, so stdout carries only the pty path.
    std::fprintf(
        stderr,
        "instrument-sim: frames=%llu naks=%llu lost=%llu late=%llu stray=%llu cut=%llu changed=%llu\n",
        static_cast<unsigned long long>(st.framesIn), static_cast<unsigned long long>(st.naksSent),
        static_cast<unsigned long long>(st.lost), static_cast<unsigned long long>(st.late),
        static_cast<unsigned long long>(st.strayBytes), static_cast<unsigned long long>(st.cut),
        static_cast<unsigned long long>(st.changed));
    return 0;
}
