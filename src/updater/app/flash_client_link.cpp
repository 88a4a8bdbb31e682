#include "updater/app/flash_client_link.h"

#include "platform/app_folders.h"

namespace updater {

flash::SectorSpec ToFlashSpec(const SectorSpec& s) {
    flash::SectorSpec f;
    f.family = s.family;
    f.mode = s.mode;
    f.memKind = s.memKind;
    f.firstSector = s.firstSector;
    f.sectorLimit = s.sectorLimit;
    return f;
}

int FlashClientLink::ReadHeader(const SectorSpec& spec, int lengthSectors) {
    return client_.ReadHeader(ToFlashSpec(spec), lengthSectors) == flash::kNotSent ? -1 : 0;
}

FlashLinkFactory FlashClientFactory(const std::string& programFolder) {
    const std::string log = platform::JoinPath(programFolder, "vamDebug.txt");
    return [log](comm::LinkChannel& channel, int timeoutMs, int retries) -> std::unique_ptr<FlashLink> {
        return std::make_unique<FlashClientLink>(channel, timeoutMs, retries, log);
    };
}

}  // namespace updater
