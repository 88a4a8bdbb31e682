#pragma once
// Where each sector of each kind of instrument flash starts, which sector holds an address, and
// where a component keeps its identification block. A family selects the command formats, a
// memory kind the layout within the family.
#include <cstdint>
#include <string>

namespace flash {

// The parsed sector description of a component. Values outside the ranges mark a text that was
// not recognised: family 6, mode 2, memKind 17, firstSector -1.
struct SectorSpec {
    std::int32_t family = 6;
    std::int32_t mode = 2;
    std::int32_t memKind = 17;
    std::int32_t firstSector = -1;
    std::int32_t sectorLimit = 0;

    bool operator==(const SectorSpec&) const = default;
};

constexpr int kUnknownFamily = 6;
constexpr int kUnknownKind = 17;

// Decodes a component's SECTOR text from a model description ("Lm0", "S08M3", "HM0"): the first
// kind prefix it begins with, then the first sector in decimal (missing: 0; negative or above the
// kind's limit: -1). No known prefix: family 6, mode 2, kind 17, first sector 0, limit 0.
SectorSpec ParseSectorSpec(const std::string& text);

// The module (a separate processor programmed through the instrument) a memory kind belongs to:
// kinds 5 and 6 give module 0, 8..12 give modules 1..5; -1 for main flash.
int ModuleOfKind(int memKind);

// Number of sectors of a kind with a table of unequal sectors (family 1, kinds 2, 3, 4); 0 for
// the kinds whose sectors follow a formula.
int TableSectorCount(int family, int memKind);

// start(i). For the table kinds, i equal to the sector count gives the end of the table (the
// address after the last sector), so that start(s + 1) works for the last sector s; any other
// index outside the table, and any family or kind without a layout, gives 0.
std::uint32_t SectorStart(int family, int memKind, int sector);

// sector(a): the sector holding `a`; 0 when none does.
int SectorOf(int family, int memKind, std::uint32_t address);

// Address of the identification block of a component whose last sector is `lastSector`;
// 0 for family 0 (read specially) and for layouts without headers.
std::uint32_t HeaderAddress(int family, int memKind, int lastSector);

}  // namespace flash
