#pragma once
// The updater's side in miniature for tests and benchmarks: a link channel on a pty, a
// FlashClient on it, one exchange at a time, and the programming of whole images the way the
// update run does it (erase, records, end).
#include <functional>
#include <memory>
#include <string>

#include "link/link_channel.h"
#include "platform/std_event_loop.h"
#include "updater/flash/flash_client.h"
#include "updater/flash/hex_data.h"
#include "updater/flash/mot_data.h"

namespace testflash {

class FlashHost {
public:
    FlashHost(const std::string& device, std::uint32_t baud = 115200, int timeoutMs = 3000, int retries = 3,
              const std::string& log = "")
        : timeoutMs_(timeoutMs), retries_(retries) {
        target_ = loop_.AddTarget([this](const platform::LoopMessage& m) {
            if (m.id == comm::kPortMessage && channel_) channel_->OnPortEvent(static_cast<int>(m.wParam));
            if (m.id == comm::kChannelMessage && client_) {
                const int r = client_->Parse(static_cast<int>(m.wParam));
                if (r != flash::FlashWait) {
                    answered_ = true;
                    result_ = r;
                }
            }
        });
        Open(device, baud);
        client_ = std::make_unique<flash::FlashClient>(*channel_, timeoutMs, retries, log);
    }
    ~FlashHost() {
        client_.reset();
        if (channel_) channel_->Destroy();
        channel_.reset();
        loop_.ProcessPending();
        loop_.RemoveTarget(target_);
    }

    // Opens (or reopens after a restart) the channel on `device`.
    bool Open(const std::string& device, std::uint32_t baud = 115200) {
        comm::PortOptions o;
        o.ringSize = comm::kUpdaterRingSize;
        o.searchUsb = false;
        o.map.fixedPort = 1;
        o.map.fixedDevice = device;
        if (channel_) channel_->Destroy();
        channel_ =
            std::make_unique<comm::LinkChannel>(loop_, comm::LinkFlavor::Updater, comm::CommPortFactory(o));
        channel_->Create(target_, comm::kChannelMessage, comm::kPortMessage, 1, baud, timeoutMs_, retries_);
        if (client_) client_->Bind(*channel_);
        return !channel_->HasFailed();
    }
    void Close() {
        if (channel_) channel_->Destroy();
    }

    // One command and its final result; -1 when it could not be sent, -2 when nothing came back
    // at all (a safety net: the channel reports time-outs itself).
    int Exchange(const std::function<int(flash::FlashClient&)>& send) {
        answered_ = false;
        if (send(*client_) != flash::kSent) return -1;
        if (!loop_.RunUntil([this] { return answered_; }, 120000)) return -2;
        return result_;
    }

    // Erases `count` sectors of the component from its first sector and programs the HEX image
    // as the update run does; returns the first result that is not the expected one, or 0.
    int ProgramHex(const flash::SectorSpec& spec, int count, flash::HexData& img, std::uint16_t recLen) {
        const std::uint32_t b = flash::SectorStart(spec.family, spec.memKind, spec.firstSector);
        const std::uint32_t page0 = img.Page0() * 0x10000u;
        const std::uint32_t offset = img.Page0() != 0 || b > 0xFFFF ? b - page0 : 0;
        int r = Exchange([&](flash::FlashClient& c) { return c.EraseFlash(spec, spec.firstSector, count); });
        if (r != flash::FlashEraseDone) return r;
        img.InitDownload(recLen);
        while (auto rec = img.NextRecord()) {
            const int sector = flash::SectorOf(spec.family, spec.memKind, rec->page * 0x10000u + offset);
            r = Exchange([&](flash::FlashClient& c) {
                return c.ProgramRecord(sector, rec->address, rec->bytes, rec->length);
            });
            if (r != flash::FlashRecordAck) return r;
        }
        r = Exchange([](flash::FlashClient& c) { return c.EndProgramming(); });
        return r == flash::FlashEndAck ? 0 : r;
    }

    // The same for an S-record image in family 2 main flash (module == -1) or in a module.
    int ProgramMot(const flash::SectorSpec& spec, int count, flash::MotData& img, int module) {
        int r;
        if (module >= 0)
            r = Exchange(
                [&](flash::FlashClient& c) { return c.EraseModule(module, img.AdrFirst(), img.AdrLast()); });
        else
            r = Exchange([&](flash::FlashClient& c) { return c.EraseFlash(spec, spec.firstSector, count); });
        if (r != flash::FlashEraseDone) return r;
        img.InitDownload(16);
        while (auto rec = img.NextRecord()) {
            r = Exchange([&](flash::FlashClient& c) {
                return module >= 0 ? c.ProgramModuleRecord(module, static_cast<std::uint16_t>(rec->address),
                                                           rec->length, rec->bytes)
                                   : c.ProgramRecord(0, rec->address, rec->bytes, rec->length);
            });
            if (r != flash::FlashRecordAck) return r;
        }
        if (module >= 0) {
            r = Exchange([&](flash::FlashClient& c) { return c.FinishModule(module); });
            return r == flash::FlashModuleFinished ? 0 : r;
        }
        r = Exchange([](flash::FlashClient& c) { return c.EndProgramming(); });
        return r == flash::FlashEndAck ? 0 : r;
    }

    flash::FlashClient& Client() { return *client_; }
    comm::LinkChannel& Channel() { return *channel_; }
    platform::StdEventLoop& Loop() { return loop_; }

private:
    platform::StdEventLoop loop_;
    platform::TargetId target_ = platform::kNoTarget;
    int timeoutMs_;
    int retries_;
    std::unique_ptr<comm::LinkChannel> channel_;
    std::unique_ptr<flash::FlashClient> client_;
    bool answered_ = false;
    int result_ = 0;
};

}  // namespace testflash
