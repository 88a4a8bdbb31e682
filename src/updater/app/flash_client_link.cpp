/*
 * Turns the flash client's header result into FlashLink's 0 / -1 form, and builds the factory that
 * gives each opened channel its own client.
 */
#include "updater/app/flash_client_link.h"

#include "platform/app_folders.h"

namespace updater {

int FlashClientLink::ReadHeader(const flash::SectorSpec& spec, int lengthSectors) {
    return client_.ReadHeader(spec, lengthSectors) == flash::kNotSent ? -1 : 0;
}

FlashLinkFactory FlashClientFactory(const std::string& programFolder) {
    // The log path is built once here, and every link the factory makes shares it.
    const std::string log = platform::JoinPath(programFolder, "vamDebug.txt");
    return [log](comm::LinkChannel& channel, int timeoutMs, int retries) -> std::unique_ptr<FlashLink> {
        return std::make_unique<FlashClientLink>(channel, timeoutMs, retries, log);
    };
}

}  // namespace updater
