// lumatrace-cli ports: the serial ports by number and the attached USB serial bridges.
#include <cstdio>

#include "cli_common.h"
#include "link/comm_port.h"
#include "link/usb_bus.h"

namespace {

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {"help"});
    if (std::string problem = platform::ArgumentProblem(args, {}); !problem.empty() || args.Has("help")) {
        if (!problem.empty()) platform::PrintProblem(ctx, problem);
        std::fprintf(stderr, "usage: %s ports\n", ctx.program.c_str());
        return args.Has("help") ? cli::kOk : cli::kUsage;
    }
    platform::Profile settings = cli::ViewerSettings(ctx);
    comm::PortMap map;
    map.settings = &settings;
    std::string fixed = ctx.global.Get("port", "");
    if (fixed.find('/') != std::string::npos) {
        map.fixedPort = 1;
        map.fixedDevice = fixed;
    }
    for (int n = 1; n <= comm::kMaxPortNumber; ++n) {
        std::string dev = map.DeviceForPort(n);
        if (dev.empty()) continue;
        std::printf("Com %d\t%s\n", n, dev.c_str());
    }
    auto bus = comm::MakeSystemUsbBus();
    for (const comm::UsbDevice& d : bus->ListDevices()) {
        std::printf("USB\t%s\t%s%s\n", d.device.c_str(),
                    d.serialNumber.empty() ? "-" : d.serialNumber.c_str(),
                    comm::IsInstrumentSerial(d.serialNumber) ? "\tinstrument" : "");
    }
    return cli::kOk;
}

platform::CliVerb reg{"ports", "ports", "List the serial ports by number and the USB serial devices.", &Run};

}  // namespace
