#pragma once
// Builds well-formed S-record and Intel HEX lines for the image reader tests.
#include <cstdint>
#include <cstdio>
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

}  // namespace flashtest
