/*
 * Implements FlashLink over a flash::FlashClient that it owns. Each command is passed to the
 * client with the same arguments. Each identity or status getter reads one field of the client's
 * Identity() or Status(). Channel messages reach the client through OnChannelCode, so what the
 * getters report is whatever the client last parsed. The dialog sees only the FlashLink side,
 * while the programming run reaches the client through Client().
 */
#pragma once
// The dialog's view of the real flash command client.
#include <string>

#include "updater/app/flash_link.h"
#include "updater/flash/flash_client.h"

namespace updater {

class FlashClientLink : public FlashLink {
public:
    // The channel, time-out, retries and debug log path all go to the client; the link keeps no
    // state of its own.
    FlashClientLink(comm::LinkChannel& channel, int timeoutMs, int retries, const std::string& debugLogPath)
        : client_(channel, timeoutMs, retries, debugLogPath) {}

    // The result is whatever the client's Parse makes of the code, and the owner acts on it.
    flash::FlashResult OnChannelCode(int channelCode) override { return client_.Parse(channelCode); }
    void RequestIdentity() override { client_.RequestIdentity(); }
    void SwitchMode(int mode) override { client_.SwitchMode(mode); }
    void Reset(int modeAfter) override { client_.Reset(modeAfter); }
    void KeepAlive() override { client_.KeepAlive(); }
    int ReadHeader(const flash::SectorSpec& spec, int lengthSectors) override;
    void ReadModuleVersion(int module) override { client_.ReadModuleVersion(module); }

    // Each identity getter copies one string from the client's current identity, so its value
    // changes as new replies are parsed.
    std::string Model() const override { return client_.Identity().model; }
    std::string ModeText() const override { return client_.Identity().mode; }
    std::string VersionText() const override { return client_.Identity().version; }
    std::string Serial() const override { return client_.Identity().serial; }
    std::string HardwareText() const override { return client_.Identity().hardware; }
    int InstrumentMode() const override { return client_.InstrumentMode(); }
    float HardwareVersion() const override { return client_.HardwareVersion(); }
    unsigned ModuleMask() const override { return client_.ModuleMask(); }
    std::string InstalledName() const override { return client_.InstalledName(); }
    std::string InstalledVersion() const override { return client_.InstalledVersion(); }
    bool InstalledVersionUnknown() const override { return client_.InstalledVersionUnknown(); }
    int Family() const override { return client_.Family(); }

    // These overrides replace FlashLink's refusing defaults, so with this link the update run gets
    // the client's own return codes instead of -1.
    void SetSpec(const flash::SectorSpec& spec) override { client_.SetSpec(spec); }
    int EraseFlash(const flash::SectorSpec& spec, int first, int count) override {
        return client_.EraseFlash(spec, first, count);
    }
    int EraseModule(int module, std::uint32_t first, std::uint32_t last) override {
        return client_.EraseModule(module, first, last);
    }
    int ProgramRecord(int sector, std::uint32_t offset, const std::uint8_t* bytes, int length) override {
        return client_.ProgramRecord(sector, offset, bytes, length);
    }
    int ProgramModuleRecord(int module, std::uint16_t address, int length,
                            const std::uint8_t* bytes) override {
        return client_.ProgramModuleRecord(module, address, length, bytes);
    }
    int EndProgramming() override { return client_.EndProgramming(); }
    int FinishModule(int module) override { return client_.FinishModule(module); }
    int EraseImageStore() override { return client_.EraseImageStore(); }
    int CreateFile(const std::string& name, const std::string& date, const std::string& time,
                   int flag) override {
        return client_.CreateFile(name, date, time, flag);
    }
    int WriteChunk(const std::uint8_t* bytes, int length) override {
        return client_.WriteChunk(bytes, length);
    }
    int CloseFile() override { return client_.CloseFile(); }
    int StartModuleUpdate(int module) override { return client_.StartModuleUpdate(module); }
    // These three read the client's last module status reply, so they mean something only after
    // such a reply has been parsed.
    int StatusCode() const override { return client_.Status().code; }
    int StatusProgress() const override { return client_.Status().progress; }
    std::string StatusText() const override { return client_.Status().text; }

    // The programming run drives the client directly.
    flash::FlashClient& Client() { return client_; }

private:
    // Held by value, so the client is created with the link and destroyed with it.
    flash::FlashClient client_;
};

// Makes a FlashClientLink per opened port, logging link failures to "vamDebug.txt" in the
// program folder.
FlashLinkFactory FlashClientFactory(const std::string& programFolder);

}  // namespace updater
