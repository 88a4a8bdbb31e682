#pragma once
// What the updater dialog needs from the flash command client: the commands it sends while
// connecting, reading installed versions and keeping the link alive, the identity the meter
// reported; each link outcome turns into one flash::FlashResult.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "updater/flash/flash_client.h"
#include "updater/flash/flash_geometry.h"

namespace comm {
class LinkChannel;
}

namespace updater {

class FlashLink {
public:
    virtual ~FlashLink() = default;

    // The owner hands every channel message (its ChannelCode) here and acts on the result.
    virtual flash::FlashResult OnChannelCode(int channelCode) = 0;

    virtual void RequestIdentity() = 0;
    virtual void SwitchMode(int mode) = 0;
    // Resets the meter; `modeAfter` is the mode it is expected to come back in.
    virtual void Reset(int modeAfter) = 0;
    virtual void KeepAlive() = 0;
    // Reads a main-flash component's header; -1 when the component has no header to read.
    virtual int ReadHeader(const flash::SectorSpec& spec, int lengthSectors) = 0;
    // Module version of module 0..5 (4 and 5 in their Wi-Fi / Ethernet form).
    virtual void ReadModuleVersion(int module) = 0;

    virtual std::string Model() const = 0;
    virtual std::string ModeText() const = 0;
    virtual std::string VersionText() const = 0;
    virtual std::string Serial() const = 0;
    virtual std::string HardwareText() const = 0;
    virtual int InstrumentMode() const = 0;  // 0 main, 1 boot, 2 unknown
    virtual float HardwareVersion() const = 0;
    virtual unsigned ModuleMask() const = 0;
    virtual std::string InstalledName() const = 0;
    virtual std::string InstalledVersion() const = 0;
    // The last header read ended at the mark that points to a next sector the component does not
    // have: the installed version ("?") is unknown rather than old.
    virtual bool InstalledVersionUnknown() const { return false; }
    // The memory family of the component last addressed.
    virtual int Family() const = 0;

    // ---- Programming (the update run) ------------------------------------------------------
    // Each returns 0 when the command was sent; anything else means nothing was sent. A link
    // that cannot program keeps these defaults and refuses every one.
    virtual void SetSpec(const flash::SectorSpec&) {}
    virtual int EraseFlash(const flash::SectorSpec&, int /*firstSector*/, int /*count*/) { return -1; }
    virtual int EraseModule(int /*module*/, std::uint32_t /*first*/, std::uint32_t /*last*/) { return -1; }
    virtual int ProgramRecord(int /*sector*/, std::uint32_t /*offset*/, const std::uint8_t*, int /*length*/) {
        return -1;
    }
    virtual int ProgramModuleRecord(int /*module*/, std::uint16_t /*address*/, int /*length*/,
                                    const std::uint8_t*) {
        return -1;
    }
    virtual int EndProgramming() { return -1; }
    virtual int FinishModule(int /*module*/) { return -1; }
    virtual int EraseImageStore() { return -1; }
    virtual int CreateFile(const std::string& /*name*/, const std::string& /*date*/,
                           const std::string& /*time*/, int /*flag*/) {
        return -1;
    }
    virtual int WriteChunk(const std::uint8_t*, int /*length*/) { return -1; }
    virtual int CloseFile() { return -1; }
    virtual int StartModuleUpdate(int /*module*/) { return -1; }
    // The last module status reply: code, percent, text.
    virtual int StatusCode() const { return 0; }
    virtual int StatusProgress() const { return 0; }
    virtual std::string StatusText() const { return {}; }
};

// Makes the client for a freshly opened channel with the link's time-out and retries.
using FlashLinkFactory =
    std::function<std::unique_ptr<FlashLink>(comm::LinkChannel& channel, int timeoutMs, int retries)>;

}  // namespace updater
