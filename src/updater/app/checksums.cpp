/*
 * Parses the text of a checksum list line by line into a map from file name to lower-case sum, and
 * answers lookups from it. Parse clears both the map and the problem text first, and it empties
 * the map again on any bad line, so a failed parse leaves nothing to look up.
 */
#include "updater/app/checksums.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace updater {

namespace {

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool ChecksumList::Parse(const std::string& text) {
    sums_.clear();
    problem_.clear();
    std::size_t at = 0;
    int lineNo = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // A last line with no newline takes end = size, so `at` moves past the text and the loop
        // stops.
        at = end + 1;
        ++lineNo;
        // Dropping a trailing CR lets lists with CRLF line ends parse the same way.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only a "#" in the very first column marks a comment; a line of blanks and tabs alone is
        // skipped.
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        // "<64 hex digits><blank><blank or *><name>"
        bool ok = line.size() > 66 && (line[64] == ' ') && (line[65] == ' ' || line[65] == '*');
        for (std::size_t i = 0; ok && i < 64; ++i) ok = IsHex(line[i]);
        if (!ok) {
            problem_ = std::string(kChecksumListName) + " line " + std::to_string(lineNo) +
                       " is not a SHA-256 sum followed by a file name.";
            sums_.clear();
            return false;
        }
        std::string sum = line.substr(0, 64);
        for (char& c : sum)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        std::string name = line.substr(66);
        // With "./" removed, "./fw.bin" and "fw.bin" are stored under the same key.
        if (name.compare(0, 2, "./") == 0) name.erase(0, 2);
        const auto [it, added] = sums_.emplace(name, sum);
        // A repeated name with the same sum is accepted; only a different sum fails the whole
        // parse.
        if (!added && it->second != sum) {
            problem_ = std::string(kChecksumListName) + " line " + std::to_string(lineNo) + " lists " + name +
                       " a second time with another sum.";
            sums_.clear();
            return false;
        }
    }
    return true;
}

std::string ChecksumList::SumOf(const std::string& name) const {
    const auto it = sums_.find(name);
    return it == sums_.end() ? std::string() : it->second;
}

}  // namespace updater
