#pragma once
// Where a component lives in the meter: the SECTOR text of a model description decoded into the
// memory family, the run mode the meter must be in, the memory layout and the first sector.
#include <string>

namespace updater {

struct SectorSpec {
    int family = 6;       // 0..5; 6 = not recognised
    int mode = 2;         // 0 main program, 1 boot program; 2 = not recognised
    int memKind = 17;     // 0..16; 17 = not recognised
    int firstSector = 0;  // -1 when out of range
    int sectorLimit = 0;

    bool operator==(const SectorSpec&) const = default;
};

// Decodes a SECTOR text: the first kind prefix it begins with, then a decimal first sector
// (a missing number reads as 0; a negative one or one above the kind's limit gives -1).
SectorSpec ParseSectorSpec(const std::string& text);

// The separate processor a memory kind belongs to: 0..3 tuner and front-end modules, 4 Wi-Fi,
// 5 Ethernet; -1 for the main flash.
int ModuleOfKind(int memKind);

// Kinds whose option follows the fitted module rather than the user's choice.
bool IsFollowingKind(int memKind);

}  // namespace updater
