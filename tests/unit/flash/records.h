#pragma once
// Builds well-formed S-record and Intel HEX lines and whole files for the image reader, flash and
// update tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace flashtest {

using Bytes = std::vector<uint8_t>;

inline std::string Hex(const Bytes& b) {
    std::string s;
    char t[3];
    for (uint8_t v : b) {
        std::snprintf(t, sizeof t, "%02X", v);
        s += t;
    }
    return s;
}

// type '0'..'9'; address width from the type (S1/S9 2 bytes, S2/S8 3, S3/S7 4).
inline std::string SRec(char type, uint32_t address, const Bytes& data) {
    const int width = (type == '2' || type == '8' || type == '6') ? 3 : (type == '3' || type == '7') ? 4 : 2;
    Bytes body;
    for (int i = width - 1; i >= 0; --i) body.push_back(static_cast<uint8_t>(address >> (8 * i)));
    body.insert(body.end(), data.begin(), data.end());
    unsigned sum = static_cast<unsigned>(body.size() + 1);
    for (uint8_t v : body) sum += v;
    Bytes count{static_cast<uint8_t>(body.size() + 1)};
    return std::string("S") + type + Hex(count) + Hex(body) +
           Hex({static_cast<uint8_t>(0xFF - (sum & 0xFF))});
}

inline std::string IHex(uint8_t type, uint16_t address, const Bytes& data) {
    Bytes b{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address), type};
    b.insert(b.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t v : b) sum += v;
    b.push_back(static_cast<uint8_t>(-sum));
    return ":" + Hex(b);
}

inline std::string Lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

inline Bytes Fill(size_t n, uint8_t v) {
    return Bytes(n, v);
}

// Intel HEX text of `bytes` at linear address `base`: 32-byte records, a type 4 record per page.
inline std::string HexText(uint32_t base, const Bytes& bytes) {
    std::vector<std::string> lines;
    uint32_t page = 0xFFFFFFFF;
    for (size_t i = 0; i < bytes.size(); i += 32) {
        const uint32_t a = base + static_cast<uint32_t>(i);
        if (a >> 16 != page) {
            page = a >> 16;
            lines.push_back(IHex(4, 0, {static_cast<uint8_t>(page >> 8), static_cast<uint8_t>(page)}));
        }
        const size_t n = std::min<size_t>(32, bytes.size() - i);
        lines.push_back(
            IHex(0, static_cast<uint16_t>(a),
                 Bytes(bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(i + n))));
    }
    lines.push_back(":00000001FF");
    return Lines(lines);
}

// S-record text of `bytes` at `base`: 16-byte S1 records between an S0 and an S9.
inline std::string SRecText(uint16_t base, const Bytes& bytes) {
    std::vector<std::string> lines{SRec('0', 0, {'t'})};
    for (size_t i = 0; i < bytes.size(); i += 16) {
        const size_t n = std::min<size_t>(16, bytes.size() - i);
        Bytes chunk(bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(i + n));
        // Blank runs are left out of the file, as a linker leaves out what it does not fill.
        if (std::all_of(chunk.begin(), chunk.end(), [](uint8_t v) { return v == 0xFF; })) continue;
        lines.push_back(SRec('1', static_cast<uint32_t>(base + i), chunk));
    }
    lines.push_back(SRec('9', 0, {}));
    return Lines(lines);
}

// The identification block of main flash images (long layout): name, major, minor, the area, the
// mark 0x0621 (little-endian) that lets the HEX reader complete the check-sum.
inline void LongHeader(Bytes& b, size_t at, const std::string& name, uint8_t major, uint8_t minor,
                       uint32_t base) {
    uint8_t* h = b.data() + at;
    std::fill(h, h + 32, 0xFF);
    std::copy(name.begin(), name.end(), h);
    h[16] = major;
    h[17] = minor;
    const uint32_t end = base + static_cast<uint32_t>(at) - 1;
    for (int i = 0; i < 4; ++i) {
        h[18 + i] = static_cast<uint8_t>(base >> (8 * i));
        h[22 + i] = static_cast<uint8_t>(end >> (8 * i));
    }
    h[28] = 0x34;
    h[29] = 0x12;
    h[30] = 0x21;
    h[31] = 0x06;
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Image bytes that are the same for the same seed, so a failing run can be repeated.
inline Bytes Random(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<uint8_t>(rng());
    return b;
}

}  // namespace flashtest
