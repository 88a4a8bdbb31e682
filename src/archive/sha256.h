#pragma once
// SHA-256 (FIPS 180-4), by which the archive knows a file's content: the same bytes are one entry
// wherever they lie, and a changed file is seen by `archive check`.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace archive {

class Sha256 {
public:
    Sha256();
    void Update(const void* data, size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    std::array<std::uint8_t, 32> Digest();
    // The digest as 64 lower-case hexadecimal digits.
    std::string HexDigest();

private:
    void Block(const std::uint8_t* p);
    std::uint32_t h_[8];
    std::uint8_t buffer_[64];
    size_t used_ = 0;
    std::uint64_t length_ = 0;
};

std::string Sha256Hex(std::string_view bytes);
// The hash of a file's bytes; false when it cannot be read.
bool Sha256File(const std::string& path, std::string* hex);

}  // namespace archive
