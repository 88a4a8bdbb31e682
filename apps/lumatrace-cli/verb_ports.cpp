// lumatrace-cli ports: the serial ports by number and the attached USB serial bridges, with the
// serial number of the meter behind each meter's bridge (the bridges all carry the same word).
#include <cstdio>

#include "cli_common.h"
#include "link/comm_port.h"
#include "link/meter_probe.h"
#include "link/usb_bus.h"
#include "platform/cli.h"

namespace {

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {"help"});
    if (std::string problem = platform::ArgumentProblem(args, {}); !problem.empty() || args.Has("help")) {
        if (!problem.empty()) platform::PrintProblem(ctx, problem);
        std::fprintf(stderr, "usage: %s ports\n", ctx.program.c_str());
        return args.Has("help") ? cli::kOk : cli::kUsage;
    }
    // The settings map port numbers to device paths for DeviceForPort below.
    platform::Profile settings = cli::ViewerSettings(ctx);
    comm::PortMap map;
    map.settings = &settings;
    std::string fixed = ctx.global.Get("port", "");
    // A --port value with a slash is taken as a device path and set as fixed port 1; a number or
    // "auto" leaves the map to the settings.
    if (fixed.find('/') != std::string::npos) {
        map.fixedPort = 1;
        map.fixedDevice = fixed;
    }
    // Port numbers 1 to kMaxPortNumber are tried, and those without a device are skipped.
    for (int n = 1; n <= comm::kMaxPortNumber; ++n) {
        std::string dev = map.DeviceForPort(n);
        if (dev.empty()) continue;
        std::printf("Com %d\t%s\n", n, dev.c_str());
    }
    auto bus = comm::MakeListedOnceBus(comm::MakeSystemUsbBus());
    for (const comm::UsbDevice& d : bus->ListDevices()) {
        // No newline yet: instrument columns may still be added to this line; an empty serial
        // number is shown as "-".
        std::printf("USB\t%s\t%s", d.device.c_str(), d.serialNumber.empty() ? "-" : d.serialNumber.c_str());
        if (comm::IsInstrumentSerial(d.serialNumber)) {
            // The progress note goes to stderr so stdout keeps only the tab-separated lines.
            std::fprintf(stderr, "asking the meter on %s\n", d.device.c_str());
            // Each bridge is probed alone, so element 0 is the result for the one device passed.
            comm::MeterOnBridge m = comm::ProbeMeters(*bus, {d})[0];
            // A field is shown only when the meter answered and the field is non-empty; otherwise
            // it is "-".
            std::printf("\tinstrument\t%s\t%s",
                        m.answered && !m.serial.empty() ? platform::TerminalSafe(m.serial).c_str() : "-",
                        m.answered && !m.model.empty() ? platform::TerminalSafe(m.model).c_str() : "-");
        }
        std::printf("\n");
    }
    return cli::kOk;
}

platform::CliVerb reg{
    "ports", "ports",
    "List the serial ports by number and the USB serial devices, with each meter's serial number.", &Run};

}  // namespace
