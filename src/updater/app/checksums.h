#pragma once
// SHA-256 sums of downloaded files and the checksum list an update site may offer beside its
// files: "SHA256SUMS", in the form the sha256sum tool writes (one line per file: 64 hex digits,
// two blanks or a blank and "*", the file name).
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/sha256.h"

namespace updater {

// The sums themselves are the platform's.
using platform::Sha256;
using platform::Sha256OfFile;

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
