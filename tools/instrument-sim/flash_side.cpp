/*
 * Simulates the flash side of an instrument: Handle takes one packet text at a time and answers
 * with an ack, a nak or a data frame, and may ask for a restart or queue packets to send later.
 * Main flash lives in blocks_, a map from unit start to bytes that BlockAt creates on first touch,
 * while UnitAt gives each family's (and, for family 1, each layout's) unit boundaries. Program and
 * the module 'f' command may only clear bits, and erasing sets bytes to 0xFF. Six 64 KiB module
 * memories are erased and programmed by 'e' and 'f' and report versions through TakeVersion, taken
 * either from their own identification block or from the last image stored with U, W and O.
 * Preload places files before any packet, and Dump writes blocks, modules and the store to a
 * folder.
 */
#include "flash_side.h"

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace sim {

namespace {

// Parses exactly `digits` hex characters from `at`, in either case, and leaves *value untouched on
// failure; for example, "1aF" with 3 digits gives 0x1AF = 431.
bool ReadHex(const std::string& s, std::size_t at, int digits, std::uint32_t* value) {
    if (at + static_cast<std::size_t>(digits) > s.size()) return false;
    std::uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = s[at + static_cast<std::size_t>(i)];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        v = v * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                    ? c - '0'
                                                    : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
    }
    *value = v;
    return true;
}

// Upper-case hex, high nibble first, two characters per byte: {0x0A, 0xF3} gives "0AF3".
std::string HexText(const std::uint8_t* b, std::size_t n) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(d[b[i] >> 4]);
        s.push_back(d[b[i] & 15]);
    }
    return s;
}

// None of the three reply makers asks for a restart or queues later packets.
FlashReply AckReply() {
    return {FlashReply::Ack, {}, false, {}};
}
FlashReply NakReply() {
    return {FlashReply::Nak, {}, false, {}};
}
FlashReply FrameReply(std::string p) {
    return {FlashReply::Frame, std::move(p), false, {}};
}

// The main flash kind each family's meters carry unless told otherwise.
int UsualLayout(int family) {
    // Families without an entry give -1. Only family 1 looks at layout_, and any value other than
    // 2, 3 or 4 takes its plain 4 KiB units below 1 MiB.
    switch (family) {
        case 0: return 1;
        case 1: return 3;
        case 2: return 7;
        case 4: return 13;
        case 5: return 15;
        default: return -1;
    }
}

}  // namespace

// A negative layout option selects the family's usual layout, and every module starts as 64 KiB of
// the fill byte.
FlashSide::FlashSide(FlashOptions options) : options_(std::move(options)) {
    layout_ = options_.layout >= 0 ? options_.layout : UsualLayout(options_.family);
    for (int m = 0; m < 6; ++m) {
        modules_[m].memory.assign(0x10000, options_.fill);
        modules_[m].name = "Module " + std::to_string(m);
    }
    for (const auto& [m, text] : options_.moduleVersions) {
        if (m < 0 || m > 5) continue;
        int major = 0, minor = 0;
        char name[64] = "";
        // "2.15 Net card" sets major 2, minor 15 and that name; a bare "2.15" leaves the name
        // empty; text with fewer than two numbers leaves the module as it was.
        if (std::sscanf(text.c_str(), "%d.%d %63[^\n]", &major, &minor, name) >= 2) {
            modules_[m].major = major;
            modules_[m].minor = minor;
            modules_[m].name = name;
        }
    }
}

// For example, digit 3 in mode 0 becomes unit 11, at address 0xB0000; in mode 1 it stays 3.
std::uint32_t FlashSide::Family0Unit(std::uint32_t digit, int mode) const {
    // The running program cannot erase itself: the main program's sector digits 0..7 reach the
    // boot sectors (units 8..15), the boot program's reach the main sectors.
    return mode == 0 && digit < 8 ? digit + 8 : digit;
}

void FlashSide::TakeVersion(ModuleState& m, const std::vector<std::uint8_t>& memory, std::size_t end) {
    // A module reports the identification block that ends its programmed area: name (up to a
    // zero or an erased byte), major and minor, and the mark 0x06 0x21 in its last two bytes.
    if (end < 32 || end > memory.size()) return;
    // The block is the 32 bytes just before `end`: with end 0x1000 it reads 0xFE0..0xFFF. Without
    // the mark, the current name and version are kept.
    const std::uint8_t* b = memory.data() + end - 32;
    if (b[30] != 0x06 || b[31] != 0x21) return;
    std::string name;
    for (int i = 0; i < 16 && b[i] != 0 && b[i] != 0xFF; ++i) name.push_back(static_cast<char>(b[i]));
    m.name = name;
    m.major = b[16];
    m.minor = b[17];
}

// Gives the start and size of the erase unit holding address a, or false where the family has no
// flash. blocks_ is keyed by these starts, so every caller agrees on the unit boundaries.
bool FlashSide::UnitAt(std::uint32_t a, std::uint32_t* start, std::uint32_t* size) const {
    auto unit = [&](std::uint32_t s, std::uint32_t n) {
        *start = s;
        *size = n;
        return true;
    };
    switch (options_.family) {
        case 0: {
            // Sector digits 0..7 are the 64 KiB main sectors, 8..F the 8 KiB boot sectors; here
            // digit d lives at d * 0x10000.
            const std::uint32_t d = a >> 16, off = a & 0xFFFF;
            if (d > 15) return false;
            const std::uint32_t n = d < 8 ? 0x10000 : 0x2000;
            // Boot units are spaced 0x10000 apart but are only 0x2000 long, so digit 9 at offset
            // 0x3000 fails.
            return off < n && unit(d << 16, n);
        }
        case 1:
            if (layout_ == 2) {
                if (a < 0x8000) return unit(a & ~0xFFFu, 0x1000);
                // For example, 0x12345 falls in the 32 KiB unit at 0x10000, counted from 0x8000.
                if (a < 0x78000) return unit(0x8000 + ((a - 0x8000) & ~0x7FFFu), 0x8000);
                if (a < 0x7F000) return unit(a & ~0xFFFu, 0x1000);
                return false;
            }
            if (layout_ == 3) {
                if (a < 0x80000000u) return false;
                const std::uint32_t off = a - 0x80000000u;
                // The first 64 KiB above 0x80000000 is split into units of 16, 8, 8 and 32 KiB; 64
                // KiB units follow up to offset 0x1A0000.
                if (off < 0x4000) return unit(0x80000000u, 0x4000);
                if (off < 0x6000) return unit(0x80004000u, 0x2000);
                if (off < 0x8000) return unit(0x80006000u, 0x2000);
                if (off < 0x10000) return unit(0x80008000u, 0x8000);
                if (off < 0x1A0000) return unit(0x80000000u + (off & ~0xFFFFu), 0x10000);
                return false;
            }
            if (layout_ == 4) {
                if (a < 0x80000000u) return false;
                const std::uint32_t off = a - 0x80000000u;
                // The mirror of layout 3: 64 KiB units first, then 32, 8, 8 and 16 KiB units at
                // the top of 2 MiB.
                if (off < 0x1F0000) return unit(0x80000000u + (off & ~0xFFFFu), 0x10000);
                if (off < 0x1F8000) return unit(0x801F0000u, 0x8000);
                if (off < 0x1FA000) return unit(0x801F8000u, 0x2000);
                if (off < 0x1FC000) return unit(0x801FA000u, 0x2000);
                if (off < 0x200000) return unit(0x801FC000u, 0x4000);
                return false;
            }
            return a < 0x100000 && unit(a & ~0xFFFu, 0x1000);
        case 2:
            // Below 0x1960 the address space is not flash; the first unit is short.
            if (a < 0x1960 || a > 0xFFFF) return false;
            // Address 0x1970 gives the unit at 0x1960 of 0xA0 bytes; from 0x1A00 on, units are 512
            // bytes.
            if (a < 0x1A00) return unit(0x1960, 0x1A00 - 0x1960);
            return unit(a & ~0x1FFu, 0x200);
        case 4: return a < 0x40000 && unit(a & ~0xFFFu, 0x1000);
        case 5:
            if (a < 0x60000000u || a >= 0x70000000u) return false;
            return unit(a & ~0xFFFFu, 0x10000);
        default: return false;
    }
}

// A new unit is filled with options_.fill, so untouched flash reads as the fill byte rather than
// 0xFF. std::map nodes do not move when other units are added, so the returned pointer stays valid
// across later BlockAt calls.
FlashSide::Block* FlashSide::BlockAt(std::uint32_t a) {
    std::uint32_t start = 0, size = 0;
    if (!UnitAt(a, &start, &size)) return nullptr;
    auto it = blocks_.find(start);
    if (it == blocks_.end()) {
        Block b;
        b.start = start;
        b.bytes.assign(size, options_.fill);
        it = blocks_.emplace(start, std::move(b)).first;
    }
    return &it->second;
}

// Reads byte by byte, so a read may cross unit boundaries. Every unit read is created and is later
// written by Dump. On an address with no flash it returns false, with *out holding the bytes read
// so far.
bool FlashSide::ReadBytes(std::uint32_t a, std::size_t n, std::vector<std::uint8_t>* out) {
    out->clear();
    for (std::size_t i = 0; i < n; ++i) {
        Block* b = BlockAt(a + static_cast<std::uint32_t>(i));
        if (!b) return false;
        out->push_back(b->bytes[a + i - b->start]);
    }
    return true;
}

// Ignores failure and returns only the bytes before the first address with no flash.
std::vector<std::uint8_t> FlashSide::ReadMain(std::uint32_t a, std::size_t n) {
    std::vector<std::uint8_t> out;
    ReadBytes(a, n, &out);
    return out;
}

bool FlashSide::Program(std::uint32_t a, const std::vector<std::uint8_t>& data) {
    // Flash only clears bits: a byte that needs a 0 to become 1 refuses the whole record.
    for (std::size_t i = 0; i < data.size(); ++i) {
        Block* b = BlockAt(a + static_cast<std::uint32_t>(i));
        if (!b) return false;
        const std::uint8_t old = b->bytes[a + i - b->start];
        // The first pass checks every byte before the second writes any, so a refused record
        // changes nothing. With old 0xF0, new 0x30 passes and stores 0x30, while 0x38 is refused.
        if ((data[i] & ~old) != 0) return false;
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        Block* b = BlockAt(a + static_cast<std::uint32_t>(i));
        b->bytes[a + i - b->start] &= data[i];
    }
    // records_ counts every accepted record, from main flash and from the modules.
    ++records_;
    return true;
}

// Erases just the one unit holding a; an address with no flash fails.
bool FlashSide::EraseUnit(std::uint32_t a) {
    Block* b = BlockAt(a);
    if (!b) return false;
    std::fill(b->bytes.begin(), b->bytes.end(), 0xFF);
    return true;
}

// Copies each file over the flash at its address without the bit rule, creating units as needed. A
// stream left failed but not at end is reported as unreadable. A file that runs past the flash
// fails with its earlier bytes already written.
bool FlashSide::Preload(std::string* error) {
    for (const auto& [address, path] : options_.preload) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            *error = "cannot read " + path;
            return false;
        }
        for (std::size_t i = 0; i < data.size(); ++i) {
            Block* b = BlockAt(address + static_cast<std::uint32_t>(i));
            if (!b) {
                *error = path + " does not fit the flash at its address";
                return false;
            }
            b->bytes[address + i - b->start] = data[i];
        }
    }
    return true;
}

FlashReply FlashSide::ModuleVersion(int module, const std::string& prefix) {
    ModuleState& m = modules_[module];
    // After an erase, the version comes from the block ending at the last erased address, so a
    // record programmed there changes the report. For example, prefix "x" with 2.15 "Net card"
    // gives "x020FNet card".
    if (m.erased) TakeVersion(m, m.memory, m.areaEnd + 1);
    char v[16];
    std::snprintf(v, sizeof v, "%02X%02X", m.major & 0xFF, m.minor & 0xFF);
    return FrameReply(prefix + v + m.name.substr(0, 10));
}

// "ex"/"eX" erase a module's address range, "fx"/"fX" program one S1 record into it.
FlashReply FlashSide::Module(int module, const std::string& rest, char command) {
    ModuleState& m = modules_[module];
    // Two 8-digit addresses, first and last inclusive, inside the 64 KiB memory.
    // "0000100000001FFF" erases 0x1000..0x1FFF and sets areaEnd, so the version is then read from
    // 0x1FE0..0x1FFF.
    if (command == 'e') {
        std::uint32_t first = 0, last = 0;
        if (rest.size() != 16 || !ReadHex(rest, 0, 8, &first) || !ReadHex(rest, 8, 8, &last) ||
            first > last || last > 0xFFFF)
            return NakReply();
        std::fill(m.memory.begin() + first, m.memory.begin() + last + 1, 0xFF);
        m.areaEnd = last;
        m.erased = true;
        return AckReply();
    }
    // S1, count, 16-bit address, data, checksum; the count covers address, data and checksum.
    std::uint32_t count = 0, address = 0, check = 0;
    // For example, "S1051000AABB85": count 5 covers 2 address bytes, 2 data bytes and the
    // checksum. The length is 4 + 2 * 5 = 14, and 5 + 0x10 + 0x00 + 0xAA + 0xBB = 0x17A, whose low
    // byte plus 0x85 is 0xFF.
    if (rest.size() < 10 || rest[0] != 'S' || rest[1] != '1' || !ReadHex(rest, 2, 2, &count) || count < 3 ||
        rest.size() != 4 + 2 * count || !ReadHex(rest, 4, 4, &address))
        return NakReply();
    std::uint32_t sum = count + (address >> 8) + (address & 0xFF);
    std::vector<std::uint8_t> data;
    for (std::uint32_t i = 0; i + 3 < count; ++i) {
        std::uint32_t b = 0;
        if (!ReadHex(rest, 8 + 2 * i, 2, &b)) return NakReply();
        data.push_back(static_cast<std::uint8_t>(b));
        sum += b;
    }
    if (!ReadHex(rest, rest.size() - 2, 2, &check) || ((sum + check) & 0xFF) != 0xFF) return NakReply();
    // The same two-pass bit rule as Program, bounded by the module memory, so a refused record
    // changes nothing.
    if (address + data.size() > m.memory.size()) return NakReply();
    for (std::size_t i = 0; i < data.size(); ++i)
        if ((data[i] & ~m.memory[address + i]) != 0) return NakReply();
    for (std::size_t i = 0; i < data.size(); ++i) m.memory[address + i] &= data[i];
    ++records_;
    return AckReply();
}

bool FlashSide::Handle(const std::string& p, int* mode, FlashReply* reply) {
    // False hands the packet back to the caller, which also happens whenever the side is disabled.
    // On true, *reply is set and *mode may change; mode 0 is the main program, as Family0Unit
    // reads it.
    if (!Enabled() || p.empty()) return false;
    const int f = options_.family;
    const bool restarts = f == 1 || f == 2 || f == 5;
    std::uint32_t v = 0, w = 0;
    // With keepProgram, S0 and S1 are acknowledged without changing the mode or opening the
    // slow-start window.
    if (options_.keepProgram && (p == "S0" || p == "S1")) {
        *reply = AckReply();
        reply->restart = restarts;
        return true;
    }
    const std::int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
    switch (p[0]) {
        case 'X':
            // Only a bare "X" during the window opened by S0 is refused; later, or with more
            // characters, X goes to the caller.
            if (p.size() == 1 && nowNs < startingUntilNs_) {
                *reply = NakReply();
                return true;
            }
            return false;
        case 'S':
            if (p == "S0" || p == "S1") {
                *mode = p[1] - '0';
                *reply = AckReply();
                reply->restart = restarts;
                // Only families that do not restart get the window; slowMainMs 500 refuses "X" for
                // 0.5 s.
                if (p == "S0" && !restarts && options_.slowMainMs > 0)
                    startingUntilNs_ = nowNs + options_.slowMainMs * 1'000'000LL;
                return true;
            }
            // With statusSteps 3, the progress reports carry 25, 50 and 75 percent as hex 19, 32
            // and 4B, and options_.moduleEnd comes last.
            if (p.size() == 3 && ReadHex(p, 1, 2, &v)) {
                // Start of a module update from the image store: progress reports, then 200. The
                // network module takes the last main image stored for it.
                *reply = AckReply();
                if (!lastStored_.empty()) {
                    const auto& file = store_[lastStored_];
                    // A stored name beginning with "Ether" updates module 5, and any other name
                    // updates module 4; the block is sought at the end of the whole file.
                    TakeVersion(modules_[lastStored_.compare(0, 5, "Ether") == 0 ? 5 : 4], file, file.size());
                }
                for (int i = 1; i <= options_.statusSteps; ++i) {
                    char s[64];
                    std::snprintf(s, sizeof s, "s01%02XUpdating module %u",
                                  100 * i / (options_.statusSteps + 1), v);
                    reply->later.push_back(s);
                }
                reply->later.push_back(options_.moduleEnd);
                return true;
            }
            return false;
        case 'Z':
            // Returns to mode 0 under the same restart rule as S0.
            if (p.size() != 1) return false;
            *mode = 0;
            *reply = AckReply();
            reply->restart = restarts;
            return true;
        case '.': *reply = p.size() == 1 ? AckReply() : NakReply(); return true;
        case 'E':
            if (p == "EI") {
                store_.clear();
                *reply = AckReply();
                return true;
            }
            // Family 0 erases one sector digit, mapped through Family0Unit, at the address digit
            // << 16.
            if (f == 0 && p.size() == 2 && ReadHex(p, 1, 1, &v)) {
                *reply = EraseUnit(Family0Unit(v, *mode) << 16) ? AckReply() : NakReply();
                return true;
            }
            if (p.size() == 17 && ReadHex(p, 1, 8, &v) && ReadHex(p, 9, 8, &w)) {
                // From the unit holding the first address to the end of the unit holding the second.
                std::uint32_t start = 0, size = 0, lastStart = 0, lastSize = 0;
                if (v > w || !UnitAt(v, &start, &size) || !UnitAt(w, &lastStart, &lastSize)) {
                    *reply = NakReply();
                    return true;
                }
                // size is refreshed for each unit, so mixed sizes advance correctly. In layout 3,
                // "E8000300080007000" erases the units at 0x80000000, 0x80004000 and 0x80006000. A
                // gap or a wrap past 2^32 ends the walk, and the reply is still an ack.
                for (std::uint32_t a = start; a <= lastStart; a += size) {
                    if (!UnitAt(a, &start, &size) || !EraseUnit(a)) break;
                    if (a + size < a) break;
                }
                *reply = AckReply();
                return true;
            }
            return false;
        case 'F': {
            if (p.size() == 1) {
                *reply = AckReply();
                return true;
            }
            std::uint32_t address = 0;
            std::size_t at = 0;
            // For family 0 the address is a sector digit plus 4 offset digits, with data from
            // index 6; for the others it is 8 digits, with data from index 9.
            if (f == 0) {
                if (!ReadHex(p, 1, 1, &v) || !ReadHex(p, 2, 4, &w)) {
                    *reply = NakReply();
                    return true;
                }
                address = (Family0Unit(v, *mode) << 16) | w;
                at = 6;
            } else {
                if (!ReadHex(p, 1, 8, &address)) {
                    *reply = NakReply();
                    return true;
                }
                at = 9;
            }
            std::vector<std::uint8_t> data;
            for (std::size_t i = at; i < p.size(); ++i) {
                std::uint8_t b = static_cast<std::uint8_t>(p[i]);
                // 0x01 escapes the next byte and keeps its low 7 bits, so "\x01\x81" gives 0x01;
                // an escape with nothing after it refuses the packet.
                if (b == 0x01) {
                    if (++i >= p.size()) {
                        *reply = NakReply();
                        return true;
                    }
                    b = static_cast<std::uint8_t>(p[i]) & 0x7F;
                }
                data.push_back(b);
            }
            *reply = Program(address, data) ? AckReply() : NakReply();
            return true;
        }
        case 'G': {
            std::uint32_t address = 0, n = 0;
            bool ok;
            // Family 0 takes digit, offset and count in 8 characters, the others address and count
            // in 11. The count is 1..128, and bytes FF 00 answer "GFF00".
            if (f == 0)
                ok = p.size() == 8 && ReadHex(p, 1, 1, &v) && ReadHex(p, 2, 4, &w) && ReadHex(p, 6, 2, &n) &&
                     (address = (v << 16) | w, true);
            else
                ok = p.size() == 11 && ReadHex(p, 1, 8, &address) && ReadHex(p, 9, 2, &n);
            std::vector<std::uint8_t> bytes;
            if (!ok || n == 0 || n > 0x80 || !ReadBytes(address, n, &bytes)) {
                *reply = NakReply();
                return true;
            }
            *reply = FrameReply("G" + HexText(bytes.data(), bytes.size()));
            return true;
        }
        case 'x':
            // "x" reports module 0. "xXnn" reports module nn and "xYnn" module nn + 4, either at
            // most 5, with the whole packet as the reply prefix; "xY01" gives module 5.
            if (p == "x") {
                *reply = ModuleVersion(0, "x");
            } else if (p.size() == 4 && (p[1] == 'X' || p[1] == 'Y') && ReadHex(p, 2, 2, &v)) {
                const std::uint32_t m = p[1] == 'X' ? v : v + 4;
                *reply = m <= 5 ? ModuleVersion(static_cast<int>(m), p) : NakReply();
            } else {
                *reply = NakReply();
            }
            return true;
        case 'e':
        case 'f':
            // "ex" and "fx" address module 0, while "eXnn" and "fXnn" address module nn up to 5.
            if (p.size() >= 2 && p[1] == 'x') {
                *reply = Module(0, p.substr(2), p[0]);
            } else if (p.size() >= 4 && p[1] == 'X' && ReadHex(p, 2, 2, &v) && v <= 5) {
                *reply = Module(static_cast<int>(v), p.substr(4), p[0]);
            } else {
                *reply = NakReply();
            }
            return true;
        case 'h':
            *reply =
                p.size() == 1 || (p.size() == 3 && ReadHex(p, 1, 2, &v) && v <= 5) ? AckReply() : NakReply();
            return true;
        case 'U': {
            // Module images go to the store as files named "I:NAME"; other files are the viewer's.
            const std::size_t nameAt = 17;
            // The name starts at index 17; opening an existing name empties that file.
            if (p.size() <= nameAt + 2 || p.compare(nameAt, 2, "I:") != 0) return false;
            openFile_ = p.substr(nameAt + 2);
            store_[openFile_].clear();
            *reply = FrameReply("U00");
            return true;
        }
        case 'W':
            // Appends the raw bytes after 'W' to the open file; with no file open, the packet goes
            // to the caller.
            if (openFile_.empty()) return false;
            {
                auto& file = store_[openFile_];
                file.insert(file.end(), p.begin() + 1, p.end());
            }
            *reply = FrameReply("W00");
            return true;
        case 'O':
            if (openFile_.empty() || p.size() != 1) return false;
            // Names without "Boot" become lastStored_, which the next "Snn" reads for its version.
            if (openFile_.find("Boot") == std::string::npos) lastStored_ = openFile_;
            openFile_.clear();
            *reply = AckReply();
            return true;
        default: return false;
    }
}

bool FlashSide::Dump(const std::string& folder, std::string* error) const {
    ::mkdir(folder.c_str(), 0755);
    // Each file is written as ".part" and renamed only if writing succeeded, so a failed write
    // never replaces a file under its final name.
    auto write = [&](const std::string& path, const std::uint8_t* data, std::size_t n) {
        const std::string tmp = path + ".part";
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
        out.close();
        if (!out || std::rename(tmp.c_str(), path.c_str()) != 0) {
            *error = "cannot write " + path;
            return false;
        }
        return true;
    };
    // Runs of adjacent units as one file each.
    std::vector<std::uint8_t> run;
    std::uint32_t runStart = 0;
    auto flush = [&]() {
        if (run.empty()) return true;
        char name[32];
        std::snprintf(name, sizeof name, "/main-%08X.bin", runStart);
        const bool ok = write(folder + name, run.data(), run.size());
        run.clear();
        return ok;
    };
    for (const auto& [start, block] : blocks_) {
        // blocks_ is ordered by start, so touching units merge: 4 KiB units at 0x0000 and 0x1000
        // become one 8 KiB "main-00000000.bin", and a gap starts a new file.
        if (!run.empty() && runStart + run.size() != start && !flush()) return false;
        if (run.empty()) runStart = start;
        run.insert(run.end(), block.bytes.begin(), block.bytes.end());
    }
    if (!flush()) return false;
    // Each module memory is written whole as its own file.
    for (int m = 0; m < 6; ++m)
        if (!write(folder + "/module-" + std::to_string(m) + ".bin", modules_[m].memory.data(),
                   modules_[m].memory.size()))
            return false;
    // The store folder is made only when there is a stored file to write.
    if (!store_.empty()) ::mkdir((folder + "/store").c_str(), 0755);
    for (const auto& [name, bytes] : store_) {
        // Names come from the host: keep them inside the store folder.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") continue;
        if (!write(folder + "/store/" + name, bytes.data(), bytes.size())) return false;
    }
    return true;
}

}  // namespace sim
