#include "platform/profile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/text.h"

namespace platform {
namespace {

std::string TrimStr(std::string_view s) {
    return std::string(Trim(s));
}

struct Line {
    std::string text;  // without the line end
};

bool ReadLines(const std::string& path, std::vector<std::string>& lines, bool& crlf) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    crlf = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            crlf = true;
        }
        lines.push_back(line);
    }
    return true;
}

// "[name]" -> name; nullopt for other lines.
std::optional<std::string> SectionName(const std::string& line) {
    std::string t = TrimStr(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return TrimStr(t.substr(1, close - 1));
}

// "key = value" -> key, value; nullopt for comments and lines without '='.
std::optional<std::pair<std::string, std::string>> KeyValue(const std::string& line) {
    std::string t = TrimStr(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return std::make_pair(TrimStr(t.substr(0, eq)), TrimStr(t.substr(eq + 1)));
}

// Index range [begin, end) of the section's body lines, and the header's index; nullopt when the
// section is absent. The first section of that name counts, as with the system functions.
struct SectionSpan {
    size_t header, begin, end;
};
std::optional<SectionSpan> FindSection(const std::vector<std::string>& lines, const std::string& section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        auto name = SectionName(lines[i]);
        if (!name || !EqualNoCase(*name, section)) continue;
        size_t e = i + 1;
        while (e < lines.size() && !SectionName(lines[e])) ++e;
        return SectionSpan{i, i + 1, e};
    }
    return std::nullopt;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines, bool crlf) {
    // Written beside the target and renamed over it, so a full disk never leaves half a file.
    std::string tmp = path + ".tmp";
    bool written = false;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (const auto& l : lines) out << l << (crlf ? "\r\n" : "\n");
        out.flush();
        written = static_cast<bool>(out);
    }
    // A temporary cut short (full disk) is removed rather than left beside the settings.
    if (written && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    std::remove(tmp.c_str());
    return false;
}

}  // namespace

std::string Profile::GetString(const std::string& section, const std::string& key,
                               const std::string& def) const {
    std::vector<std::string> lines;
    bool crlf;
    if (!ReadLines(path_, lines, crlf)) return def;
    auto span = FindSection(lines, section);
    if (!span) return def;
    for (size_t i = span->begin; i < span->end; ++i) {
        auto kv = KeyValue(lines[i]);
        if (!kv || !EqualNoCase(kv->first, key)) continue;
        std::string v = kv->second;
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return v;
    }
    return def;
}

int Profile::GetInt(const std::string& section, const std::string& key, int def) const {
    const std::string marker = "\x01missing\x01";
    std::string v = GetString(section, key, marker);
    if (v == marker) return def;
    const char* p = v.c_str();
    char* end = nullptr;
    long n = std::strtol(p, &end, 10);
    if (end == p) return 0;
    if (n > 2147483647L) return 2147483647;
    if (n < -2147483647L - 1) return -2147483647 - 1;
    return static_cast<int>(n);
}

bool Profile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    std::vector<std::string> lines;
    bool crlf = false;
    ReadLines(path_, lines, crlf);
    auto span = FindSection(lines, section);
    if (!span) {
        if (!lines.empty() && !TrimStr(lines.back()).empty()) lines.push_back("");
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + value);
        return WriteLines(path_, lines, crlf);
    }
    for (size_t i = span->begin; i < span->end; ++i) {
        auto kv = KeyValue(lines[i]);
        if (kv && EqualNoCase(kv->first, key)) {
            lines[i] = kv->first + "=" + value;
            return WriteLines(path_, lines, crlf);
        }
    }
    // After the section's last non-blank line, so the blank line between sections stays.
    size_t at = span->end;
    while (at > span->begin && TrimStr(lines[at - 1]).empty()) --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), key + "=" + value);
    return WriteLines(path_, lines, crlf);
}

bool Profile::WriteInt(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool Profile::DeleteKey(const std::string& section, const std::string& key) {
    std::vector<std::string> lines;
    bool crlf = false;
    if (!ReadLines(path_, lines, crlf)) return true;
    auto span = FindSection(lines, section);
    if (!span) return true;
    for (size_t i = span->begin; i < span->end; ++i) {
        auto kv = KeyValue(lines[i]);
        if (kv && EqualNoCase(kv->first, key)) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            return WriteLines(path_, lines, crlf);
        }
    }
    return true;
}

std::vector<std::string> Profile::Keys(const std::string& section) const {
    std::vector<std::string> out;
    std::vector<std::string> lines;
    bool crlf;
    if (!ReadLines(path_, lines, crlf)) return out;
    auto span = FindSection(lines, section);
    if (!span) return out;
    for (size_t i = span->begin; i < span->end; ++i)
        if (auto kv = KeyValue(lines[i])) out.push_back(kv->first);
    return out;
}

}  // namespace platform
