// instrument-sim: a simulated meter on a pseudo-terminal for tests, demos and development.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "instrument_sim.h"
#include "platform/cli.h"

namespace {
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

const char* kUsage =
    "usage: instrument-sim --model WORD --dir FOLDER [--link PATH] [--baud N] [--serial S]\n"
    "       [--version V] [--module M] [--module-name NAME] [--hardware H] [--option N]\n"
    "       [--fault nak=P,sum=P,drop=P,delay=MS] [--seed N] [--usb-list FILE] [--usb-serial S]\n"
    "Opens a pseudo-terminal, prints its path and answers as a meter until stdin closes or a signal.\n";
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    platform::CliArgs args(words, {"help"});
    if (args.Has("help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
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
    o.baud = static_cast<std::uint32_t>(std::strtoul(args.Get("baud", "0").c_str(), nullptr, 10));
    o.identity.serial = args.Get("serial", o.identity.serial);
    o.identity.version = args.Get("version", o.identity.version);
    o.identity.module = args.Get("module", o.identity.module);
    o.identity.moduleAnswerName = args.Get("module-name", o.identity.moduleAnswerName);
    o.identity.hardware = args.Get("hardware", o.identity.hardware);
    o.identity.option = std::atoi(args.Get("option", "0").c_str());
    o.seed = std::strtoull(args.Get("seed", "1").c_str(), nullptr, 10);
    o.usbList = args.Get("usb-list", "");
    o.usbSerial = args.Get("usb-serial", o.usbSerial);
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
    std::printf("%s\n", s.PtyPath().c_str());
    std::fflush(stdout);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    while (!g_stop) usleep(50 * 1000);
    s.Stop();
    return 0;
}
