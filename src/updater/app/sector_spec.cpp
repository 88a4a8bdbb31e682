/*
 * Decodes a SECTOR text by matching it against a fixed prefix table, where each entry gives a
 * family, a run mode, a memory kind and a sector limit, and then reading a decimal first sector
 * after the prefix. It also maps memory kinds to module numbers and picks the kinds that follow
 * the fitted module.
 */
#include "updater/app/sector_spec.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace updater {

namespace {

struct Prefix {
    const char* text;
    int family, mode, memKind, sectorLimit;
};

// Order matters: "TmA" must be tried before "Tm".
constexpr Prefix kPrefixes[] = {
    {"B", 0, 0, 0, 4},      {"M", 0, 1, 1, 8},      {"Lb", 1, 1, 2, 8},      {"Lm", 1, 0, 2, 27},
    {"TmA", 1, 0, 5, 16},   {"Sp", 1, 0, 3, 18},    {"S08B", 2, 0, 7, 128},  {"S08M", 2, 1, 7, 128},
    {"Tm", 1, 0, 6, 16},    {"St", 1, 0, 4, 34},    {"T2", 1, 0, 8, 16},     {"T3", 1, 0, 9, 16},
    {"T4", 1, 0, 10, 16},   {"WiFi", 3, 0, 11, 0},  {"Ether", 3, 0, 12, 0},  {"XM", 4, 1, 13, 16384},
    {"XB", 4, 0, 14, 8192}, {"HB", 5, 1, 15, 8192}, {"HM", 5, 0, 16, 32768},
};

}  // namespace

SectorSpec ParseSectorSpec(const std::string& text) {
    for (const Prefix& p : kPrefixes) {
        const std::string prefix = p.text;
        if (text.compare(0, prefix.size(), prefix) != 0) continue;
        SectorSpec s;
        s.family = p.family;
        s.mode = p.mode;
        s.memKind = p.memKind;
        s.sectorLimit = p.sectorLimit;
        const char* rest = text.c_str() + prefix.size();
        char* end = nullptr;
        errno = 0;
        // strtol skips leading spaces, takes a sign and stops at the first non-digit: "St12x"
        // gives 12, "St" gives 0, "St40" gives -1 against that kind's limit of 34, and "WiFi1"
        // gives -1 since that kind's limit is 0.
        long n = std::strtol(rest, &end, 10);
        if (end == rest) n = 0;
        if (errno == ERANGE || n < 0 || n > p.sectorLimit)
            s.firstSector = -1;
        else
            s.firstSector = static_cast<int>(n);
        return s;
    }
    // No prefix matched: family, mode and kind keep their not-recognised defaults.
    return SectorSpec{};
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

bool IsFollowingKind(int memKind) {
    return memKind == 6 || memKind == 8 || memKind == 9 || memKind == 10;
}

}  // namespace updater
