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

// ---- What a memory family decides -----------------------------------------------------------
// Every rule that depends on the family is read from one table, so that a family's behaviour is
// found in one place and a new family is one row.

enum class ImageReader { Hex, SRecord, Binary };
// How the meter is brought back to its main program at the end of an update.
enum class ReturnToMain { SwitchMode, Reset };
// The address part of a program-record command.
enum class RecordAddress {
    None,             // no record format: nothing is sent
    SectorDigit,      // "F%1X%04X": sector digit and 16-bit offset
    SectorStartPlus,  // "F%08X": start(sector) + offset
    AsGiven,          // "F%08X": the record's own address
};
enum class EraseForm {
    SectorDigits,  // "E%1X" per sector, the next one sent on each ACK
    Ranges,        // "E%08X%08X": start(first), start(last) in one command
    SectorPairs,   // "E%08X%08X": start(s), start(s) + 1 per sector
    ByKind,        // ranges for the table and high kinds, sector pairs for kind 7, else none
    None,
};
enum class HeaderRead {
    None,      // nothing to read
    Special,   // "G%1X%04X20": the end of the first sector of the kind's own unit
    AtHeader,  // "G%08X20" at HeaderAddress
};
// When the boot row's check box may be changed although the boot program is up to date.
enum class BootRowRule {
    ByVersion,        // only when it is ticked or overridden
    OpenUnlessKind0,  // also whenever the boot component's kind is not 0
    LockedForKind16,  // kind 16 stays locked unless ticked or overridden; other kinds open
};

struct FamilyTraits {
    bool known = false;  // a family the updater can program
    // A mode switch restarts the meter: the port is closed, rested and opened again.
    bool reopensAfterModeSwitch = false;
    ReturnToMain returnToMain = ReturnToMain::SwitchMode;
    std::uint16_t hexRecordLength = 64;
    ImageReader reader = ImageReader::Hex;
    RecordAddress recordAddress = RecordAddress::None;
    EraseForm erase = EraseForm::None;
    // An erase with sectors left goes on by itself on each ACK (else the first ACK ends it).
    bool eraseContinuesOnAck = false;
    HeaderRead header = HeaderRead::None;
    // The identification block always has the short layout (name and version as text).
    bool shortHeaderOnly = false;
    // The mark 0xFF21 counts as a valid header.
    bool acceptsMarkFF21 = false;
    // Records end with the end-of-programming "F"; HEX pages above `lastPage` end them early.
    bool endsWithProgramEnd = false;
    int lastPage = -1;  // -1: no limit
    // Kind whose HEX records are placed by 8 KiB blocks of their 16-bit address (-1: none).
    int blockPlacedKind = -1;
    BootRowRule bootRow = BootRowRule::ByVersion;
};

// The traits of `family`; an unknown family (outside 0..5) gets a row that programs nothing.
const FamilyTraits& Traits(int family);

// The erase command form for a component (EraseForm::ByKind resolved by its memory kind).
EraseForm EraseFormOf(const SectorSpec& spec);

}  // namespace flash
