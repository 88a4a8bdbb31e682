#pragma once
// SHA-256 sums of downloaded files and the checksum list an update site may offer beside its
// files: "SHA256SUMS", in the form the sha256sum tool writes (one line per file: 64 hex digits,
// two blanks or a blank and "*", the file name).
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace updater {

class Sha256 {
public:
    Sha256() { Reset(); }
    void Reset();
    void Add(const void* data, std::size_t n);
    // The sum of everything added, as 64 lower-case hex digits; the object is then spent.
    std::string HexDigest();

private:
    void Block(const std::uint8_t* p);

    std::array<std::uint32_t, 8> h_{};
    std::array<std::uint8_t, 64> buf_{};
    std::size_t used_ = 0;
    std::uint64_t bytes_ = 0;
};

// The sum of a whole file; empty when it cannot be read.
std::string Sha256OfFile(const std::string& path);

// A parsed checksum list: file name -> sum (lower case).
class ChecksumList {
public:
    // Reads the text of a list. Blank lines and lines starting with "#" are skipped; any other
    // line must be a sum and a name, and a name listed twice with two sums is an error. On false
    // Problem() names the line.
    bool Parse(const std::string& text);
    const std::string& Problem() const { return problem_; }

    // The listed sum of a file name, or empty when the list does not name it.
    std::string SumOf(const std::string& name) const;
    std::size_t Size() const { return sums_.size(); }

private:
    std::map<std::string, std::string> sums_;
    std::string problem_;
};

// The name of the checksum list on the site.
constexpr const char* kChecksumListName = "SHA256SUMS";

}  // namespace updater
