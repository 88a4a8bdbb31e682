/*
 * Describes where each sector of a memory kind starts and ends, and which sector holds a given
 * address. Family 1 kinds 2, 3 and 4 use lookup tables of unequal sectors; every other kind uses a
 * formula chosen by family and kind. ParseSectorSpec turns a SECTOR text into the family, kind and
 * first sector that the other functions take. HeaderAddress builds on SectorStart, and Traits
 * gives the per-family command rules from one table that is built on first use.
 */
#include "updater/flash/flash_geometry.h"

#include <cstddef>
#include <cstdlib>
#include <iterator>

namespace flash {

namespace {

struct Sector {
    std::uint32_t start;
    std::uint32_t size;
};

// Family 1, kind 2: 4 KiB boot sectors, 32 KiB main sectors, 4 KiB top sectors.
constexpr Sector kTable2[] = {
    {0x00000, 0x1000}, {0x01000, 0x1000}, {0x02000, 0x1000}, {0x03000, 0x1000}, {0x04000, 0x1000},
    {0x05000, 0x1000}, {0x06000, 0x1000}, {0x07000, 0x1000}, {0x08000, 0x8000}, {0x10000, 0x8000},
    {0x18000, 0x8000}, {0x20000, 0x8000}, {0x28000, 0x8000}, {0x30000, 0x8000}, {0x38000, 0x8000},
    {0x40000, 0x8000}, {0x48000, 0x8000}, {0x50000, 0x8000}, {0x58000, 0x8000}, {0x60000, 0x8000},
    {0x68000, 0x8000}, {0x70000, 0x8000}, {0x78000, 0x1000}, {0x79000, 0x1000}, {0x7A000, 0x1000},
    {0x7B000, 0x1000}, {0x7C000, 0x1000}, {0x7D000, 0x1000}, {0x7E000, 0x1000},
};

// Family 1, kind 3: 16, 8, 8 and 32 KiB, then 64 KiB sectors, from 0x80000000.
constexpr Sector kTable3[] = {
    {0x80000000, 0x4000},  {0x80004000, 0x2000},  {0x80006000, 0x2000},  {0x80008000, 0x8000},
    {0x80010000, 0x10000}, {0x80020000, 0x10000}, {0x80030000, 0x10000}, {0x80040000, 0x10000},
    {0x80050000, 0x10000}, {0x80060000, 0x10000}, {0x80070000, 0x10000}, {0x80080000, 0x10000},
    {0x80090000, 0x10000}, {0x800A0000, 0x10000}, {0x800B0000, 0x10000}, {0x800C0000, 0x10000},
    {0x800D0000, 0x10000}, {0x800E0000, 0x10000}, {0x800F0000, 0x10000}, {0x80100000, 0x10000},
    {0x80110000, 0x10000}, {0x80120000, 0x10000}, {0x80130000, 0x10000}, {0x80140000, 0x10000},
    {0x80150000, 0x10000}, {0x80160000, 0x10000}, {0x80170000, 0x10000}, {0x80180000, 0x10000},
    {0x80190000, 0x10000},
};

// Family 1, kind 4: 64 KiB sectors, then 32, 8, 8 and 16 KiB at the top, from 0x80000000.
constexpr Sector kTable4[] = {
    {0x80000000, 0x10000}, {0x80010000, 0x10000}, {0x80020000, 0x10000}, {0x80030000, 0x10000},
    {0x80040000, 0x10000}, {0x80050000, 0x10000}, {0x80060000, 0x10000}, {0x80070000, 0x10000},
    {0x80080000, 0x10000}, {0x80090000, 0x10000}, {0x800A0000, 0x10000}, {0x800B0000, 0x10000},
    {0x800C0000, 0x10000}, {0x800D0000, 0x10000}, {0x800E0000, 0x10000}, {0x800F0000, 0x10000},
    {0x80100000, 0x10000}, {0x80110000, 0x10000}, {0x80120000, 0x10000}, {0x80130000, 0x10000},
    {0x80140000, 0x10000}, {0x80150000, 0x10000}, {0x80160000, 0x10000}, {0x80170000, 0x10000},
    {0x80180000, 0x10000}, {0x80190000, 0x10000}, {0x801A0000, 0x10000}, {0x801B0000, 0x10000},
    {0x801C0000, 0x10000}, {0x801D0000, 0x10000}, {0x801E0000, 0x10000}, {0x801F0000, 0x8000},
    {0x801F8000, 0x2000},  {0x801FA000, 0x2000},  {0x801FC000, 0x4000},
};

// A table kind's sectors; nullptr with count 0 means the kind has no table and the caller falls
// back to a formula.
struct Table {
    const Sector* sectors;
    int count;
};

// Only family 1 has tables, and only for kinds 2, 3 and 4; any other pair gives the empty table.
Table TableOf(int family, int memKind) {
    if (family != 1) return {nullptr, 0};
    switch (memKind) {
        case 2: return {kTable2, static_cast<int>(std::size(kTable2))};
        case 3: return {kTable3, static_cast<int>(std::size(kTable3))};
        case 4: return {kTable4, static_cast<int>(std::size(kTable4))};
        default: return {nullptr, 0};
    }
}

// One row of the SECTOR vocabulary: the fields are copied into a SectorSpec, and sectorLimit is
// the highest first sector accepted after the prefix.
struct Prefix {
    const char* text;
    std::int32_t family, mode, memKind, sectorLimit;
};

// Tested in this order: the first prefix the text begins with wins ("Tm" after "TmA").
constexpr Prefix kPrefixes[] = {
    {"B", 0, 0, 0, 4},      {"M", 0, 1, 1, 8},      {"Lb", 1, 1, 2, 8},      {"Lm", 1, 0, 2, 27},
    {"TmA", 1, 0, 5, 16},   {"Sp", 1, 0, 3, 18},    {"S08B", 2, 0, 7, 128},  {"S08M", 2, 1, 7, 128},
    {"Tm", 1, 0, 6, 16},    {"St", 1, 0, 4, 34},    {"T2", 1, 0, 8, 16},     {"T3", 1, 0, 9, 16},
    {"T4", 1, 0, 10, 16},   {"WiFi", 3, 0, 11, 0},  {"Ether", 3, 0, 12, 0},  {"XM", 4, 1, 13, 16384},
    {"XB", 4, 0, 14, 8192}, {"HB", 5, 1, 15, 8192}, {"HM", 5, 0, 16, 32768},
};

}  // namespace

// Example: "Lm3" matches "Lm", giving family 1, mode 0, kind 2, limit 27 and first sector 3;
// "Lm30" gives -1 because 30 > 27.
SectorSpec ParseSectorSpec(const std::string& text) {
    for (const Prefix& p : kPrefixes) {
        const std::string prefix = p.text;
        // A text shorter than the prefix compares unequal, so it simply moves on to the next
        // prefix.
        if (text.compare(0, prefix.size(), prefix) != 0) continue;
        SectorSpec s{p.family, p.mode, p.memKind, 0, p.sectorLimit};
        long first = 0;
        const std::string rest = text.substr(prefix.size());
        if (!rest.empty()) {
            char* end = nullptr;
            first = std::strtol(rest.c_str(), &end, 10);
            // No digits after the prefix ("Lmx") means strtol consumed nothing, and the first
            // sector becomes 0; trailing non-digits after a number ("Lm3x") are ignored.
            if (end == rest.c_str()) first = 0;
        }
        // For a limit of 0 (WiFi, Ether), any first sector other than 0 becomes -1.
        s.firstSector = first < 0 || first > p.sectorLimit ? -1 : static_cast<std::int32_t>(first);
        return s;
    }
    // Unlike a default-built SectorSpec, an unrecognised text gets first sector 0, not -1.
    return SectorSpec{kUnknownFamily, 2, kUnknownKind, 0, 0};
}

int ModuleOfKind(int memKind) {
    switch (memKind) {
        case 5:
        case 6: return 0;
        case 8: return 1;
        case 9: return 2;
        case 10: return 3;
        case 11: return 4;
        case 12: return 5;
        default: return -1;
    }
}

int TableSectorCount(int family, int memKind) {
    return TableOf(family, memKind).count;
}

// Example for kTable2 (29 sectors): i = 29 gives 0x7E000 + 0x1000 = 0x7F000, the address after the
// table; i = 30 gives 0.
std::uint32_t SectorStart(int family, int memKind, int i) {
    if (const Table t = TableOf(family, memKind); t.sectors) {
        if (i < 0 || i > t.count) return 0;
        if (i == t.count) return t.sectors[i - 1].start + t.sectors[i - 1].size;
        return t.sectors[i].start;
    }
    const std::uint32_t u = static_cast<std::uint32_t>(i);
    switch (family) {
        case 0:
            if (memKind != 0 && memKind != 1) return 0;
            // Sectors 0 to 7 are 64 KiB apart; from 8 on, the steps are 8 KiB counted again from
            // 0, so i = 9 gives 0x2000.
            return i < 8 ? u * 0x10000 : (u - 8) * 0x2000;
        case 1:
            // Kind 5 has a single start, whatever the index.
            if (memKind == 5) return 0xB000;
            if (memKind == 6 || (memKind >= 8 && memKind <= 10)) return u * 0x1000;
            return 0;
        case 2:
            if (memKind != 7) return 0;
            // The first 0x1960 bytes are not flash: every sector below 0x1A00 starts there.
            return u * 0x200 <= 0x19FF ? 0x1960 : u * 0x200;
        case 4:
            if (memKind == 13) return u * 0x1000;
            // Kind 14 begins 32 sectors up: i = 0 gives 0x20000.
            if (memKind == 14) return (u + 32) * 0x1000;
            return 0;
        case 5:
            // 64 KiB sectors above a fixed base: i = 3 gives 0x60030000.
            if (memKind == 15 || memKind == 16) return 0x60000000u + u * 0x10000;
            return 0;
        default: return 0;
    }
}

// Addresses that fit no sector fall through to 0, as with the formula kinds that have no layout.
int SectorOf(int family, int memKind, std::uint32_t a) {
    if (const Table t = TableOf(family, memKind); t.sectors) {
        // Every sector is searched, the last one too: an address there must not be taken for
        // sector 0, which would program it at the bottom of the flash.
        for (int i = 0; i < t.count; ++i)
            if (a >= t.sectors[i].start && a - t.sectors[i].start < t.sectors[i].size) return i;
        // An address outside the table, below its start or past its end, is reported as sector 0.
        return 0;
    }
    switch (family) {
        case 0:
            // Kind 0 counts 8 KiB sectors (a >> 13) and kind 1 counts 64 KiB sectors (a >> 16):
            // 0x14000 is sector 10 for kind 0 and sector 1 for kind 1.
            if (memKind == 0) return static_cast<int>(a >> 13);
            if (memKind == 1) return static_cast<int>(a >> 16);
            return 0;
        case 2: return memKind == 7 ? static_cast<int>(a >> 9) : 0;
        case 4:
            if (memKind == 13) return static_cast<int>(a >> 12);
            // Kind 14 keeps only bit 12, so every address maps to sector 0 or 1.
            if (memKind == 14) return static_cast<int>((a >> 12) & 1);
            return 0;
        // The mask drops the base bits above bit 27: 0x60030000 gives sector 3.
        case 5: return memKind == 15 || memKind == 16 ? static_cast<int>((a >> 16) & 0xFFF) : 0;
        default: return 0;
    }
}

// For families 1 and 5 the block is the last 32 bytes of the last sector: kind 2 with s = 28 gives
// 0x7F000 - 32 = 0x7EFE0. Family 4 puts it 0xFE0 into the sector (the last 32 bytes of a 4 KiB
// sector), and family 2 puts it 0x1A0 into the sector.
std::uint32_t HeaderAddress(int family, int memKind, int s) {
    switch (family) {
        case 1:
            if ((memKind >= 2 && memKind <= 6) || (memKind >= 8 && memKind <= 10))
                return SectorStart(family, memKind, s + 1) - 32;
            return 0;
        case 2: return memKind == 7 ? SectorStart(family, memKind, s) + 0x1A0 : 0;
        case 4: return memKind == 13 || memKind == 14 ? SectorStart(family, memKind, s) + 0xFE0 : 0;
        case 5: return memKind == 15 || memKind == 16 ? SectorStart(family, memKind, s + 1) - 32 : 0;
        default: return 0;
    }
}

namespace {

// Positional builder for one traits row; fields it does not take keep the defaults from
// FamilyTraits and are set afterwards.
FamilyTraits Row(bool known, bool reopens, ReturnToMain back, std::uint16_t recLen, ImageReader reader,
                 RecordAddress address, EraseForm erase, bool eraseOnAck, HeaderRead header) {
    FamilyTraits t;
    t.known = known;
    t.reopensAfterModeSwitch = reopens;
    t.returnToMain = back;
    t.hexRecordLength = recLen;
    t.reader = reader;
    t.recordAddress = address;
    t.erase = erase;
    t.eraseContinuesOnAck = eraseOnAck;
    t.header = header;
    return t;
}

// Rows 0 to 5 are the known families; row 6 keeps every default (known false), so an unknown
// family programs nothing.
struct TraitsTable {
    FamilyTraits rows[7];
    TraitsTable() {
        using R = ReturnToMain;
        using I = ImageReader;
        using A = RecordAddress;
        using E = EraseForm;
        using H = HeaderRead;
        //            known  reopens back           rec  reader      address             erase            on
        //            ACK header
        rows[0] =
            Row(true, false, R::SwitchMode, 64, I::Hex, A::SectorDigit, E::SectorDigits, true, H::Special);
        rows[1] = Row(true, true, R::Reset, 256, I::Hex, A::SectorStartPlus, E::ByKind, false, H::AtHeader);
        rows[2] = Row(true, true, R::SwitchMode, 64, I::SRecord, A::AsGiven, E::ByKind, true, H::AtHeader);
        rows[3] = Row(true, false, R::SwitchMode, 64, I::Binary, A::None, E::None, false, H::None);
        rows[4] =
            Row(true, false, R::SwitchMode, 64, I::Hex, A::SectorStartPlus, E::Ranges, false, H::AtHeader);
        rows[5] = Row(true, true, R::Reset, 128, I::Hex, A::SectorStartPlus, E::ByKind, false, H::AtHeader);
        rows[6] = FamilyTraits{};
        // These traits are not parameters of Row, so they are set on the finished rows.
        rows[0].shortHeaderOnly = true;
        rows[0].blockPlacedKind = 0;
        rows[0].bootRow = BootRowRule::OpenUnlessKind0;
        rows[4].acceptsMarkFF21 = true;
        rows[4].endsWithProgramEnd = true;
        rows[4].lastPage = 16;
        rows[5].bootRow = BootRowRule::LockedForKind16;
    }
};

}  // namespace

// The table is a function-local static, built on the first call and shared by every later one; any
// family outside 0..5 reads row 6.
const FamilyTraits& Traits(int family) {
    static const TraitsTable table;
    return table.rows[family >= 0 && family <= 5 ? family : 6];
}

// Only ByKind is resolved here. Family 1 kind 3 gives Ranges, family 1 kind 7 gives SectorPairs,
// and family 1 kind 5 gives None; family 0 returns SectorDigits directly.
EraseForm EraseFormOf(const SectorSpec& spec) {
    const EraseForm form = Traits(spec.family).erase;
    if (form != EraseForm::ByKind) return form;
    switch (spec.memKind) {
        case 2:
        case 3:
        case 4:
        case 15:
        case 16: return EraseForm::Ranges;
        case 7: return EraseForm::SectorPairs;
        default: return EraseForm::None;
    }
}

}  // namespace flash
