#pragma once
// SHA-256 (FIPS 180-4): the archive knows a file's content by it (the same bytes are one entry
// wherever they lie, and a changed file is seen by `archive check`), and the updater checks a
// download against the sum an update site lists for it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class Sha256 {
public:
    Sha256();
    void Reset() { *this = Sha256(); }
    void Update(const void* data, size_t size);
    void Add(const void* data, size_t size) { Update(data, size); }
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
// The same as 64 hex digits; empty when the file cannot be read.
std::string Sha256OfFile(const std::string& path);

}  // namespace platform
