/*
 * Keeps an INI settings file as a vector of its lines and answers every lookup and edit by
 * scanning that vector for section headers and key lines. Current() is the entry point for every
 * read and for Apply: it stats the path and reuses the cached Content while the device, inode,
 * size and both times still match; otherwise it reads the file again. Apply copies the cached
 * lines, applies each change with SetIn or DeleteIn, and writes the joined lines through
 * WriteFileAtomic. It then records the new file's identity, so the program's own write is not read
 * back.
 */
#include "platform/profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/text.h"

namespace platform {
namespace {

std::string TrimStr(std::string_view s) {
    return std::string(Trim(s));
}

// "[name]" -> name; nullopt for other lines.
std::optional<std::string> SectionName(const std::string& line) {
    // Text after the closing bracket is ignored, so "[ Radio ] x" names "Radio". "[]" gives an
    // empty name, and "[abc" without a closing bracket is not a header.
    std::string t = TrimStr(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return TrimStr(t.substr(1, close - 1));
}

// "key = value" -> key, value; nullopt for comments and lines without '='.
std::optional<std::pair<std::string, std::string>> KeyValue(const std::string& line) {
    std::string t = TrimStr(line);
    // Lines starting with ';' or '#' are comments and a '[' line is a header, so none of them is
    // read as a key even when it holds '='. The split is at the first '=': "url = a=b" gives "url"
    // and "a=b".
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
// Scans from the top. The body runs up to the next header line or the end of the file, so blank
// lines and comments before the next header belong to this section.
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

std::string Joined(const std::vector<std::string>& lines, bool crlf) {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        // Every line, the last one included, gets a line end in the style the file was read with.
        out += crlf ? "\r\n" : "\n";
    }
    return out;
}

// Sets key=value in `lines`: replaces the value, adds the key at the end of its section, or adds
// the section at the end.
void SetIn(std::vector<std::string>& lines, const std::string& section, const std::string& key,
           const std::string& value) {
    // A missing section is appended after one blank line, unless the file is empty or already ends
    // with a blank line.
    auto span = FindSection(lines, section);
    if (!span) {
        if (!lines.empty() && !TrimStr(lines.back()).empty()) lines.push_back("");
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + value);
        return;
    }
    for (size_t i = span->begin; i < span->end; ++i) {
        auto kv = KeyValue(lines[i]);
        if (kv && EqualNoCase(kv->first, key)) {
            // The key keeps its spelling from the file, but any spacing around '=' becomes plain
            // "key=value".
            lines[i] = kv->first + "=" + value;
            return;
        }
    }
    // After the section's last non-blank line, so the blank line between sections stays.
    size_t at = span->end;
    while (at > span->begin && TrimStr(lines[at - 1]).empty()) --at;
    // Example: "[a]", "x=1", "", "[b]" gives a body of indices 1 to 3. The blank line at 2 is
    // stepped back over, so "y=2" goes in at 2 and the blank line still separates it from "[b]".
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), key + "=" + value);
}

void DeleteIn(std::vector<std::string>& lines, const std::string& section, const std::string& key) {
    auto span = FindSection(lines, section);
    if (!span) return;
    for (size_t i = span->begin; i < span->end; ++i) {
        auto kv = KeyValue(lines[i]);
        if (kv && EqualNoCase(kv->first, key)) {
            // Only the first matching key in the first section of that name is removed; a later
            // duplicate stays.
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

}  // namespace

// What was read, and the identity of the file it was read from.
struct Profile::Content {
    // False both for an absent file and for one that exists but could not be opened.
    bool exists = false;
    // Set when any line ended in CR; every line is then written back with CRLF.
    bool crlf = false;
    std::vector<std::string> lines;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};

    // All seven identity fields must match. A cache that recorded no file never matches a present
    // one, so a file that appears is always read.
    bool SameFile(const struct stat& st) const {
        return exists && dev == st.st_dev && ino == st.st_ino && size == st.st_size &&
               mtime.tv_sec == st.st_mtim.tv_sec && mtime.tv_nsec == st.st_mtim.tv_nsec &&
               ctime.tv_sec == st.st_ctim.tv_sec && ctime.tv_nsec == st.st_ctim.tv_nsec;
    }
    void Identify(const struct stat& st) {
        dev = st.st_dev;
        ino = st.st_ino;
        size = st.st_size;
        mtime = st.st_mtim;
        ctime = st.st_ctim;
    }
};

const Profile::Content& Profile::Current() const {
    struct stat st {};
    // An empty path counts as no file: nothing is stat'ed and reads give their defaults.
    const bool present = !path_.empty() && ::stat(path_.c_str(), &st) == 0;
    // Reused when the file is unchanged, or when it is still absent and the cache says so. In
    // every other case a fresh Content replaces the cache, even when the file cannot be opened.
    if (cache_ && (present ? cache_->SameFile(st) : !cache_->exists)) return *cache_;
    auto c = std::make_shared<Content>();
    if (present) {
        std::ifstream in(path_, std::ios::binary);
        if (in) {
            ++reads_;
            c->exists = true;
            // Identified before reading: a change made while it is read shows at the next look.
            c->Identify(st);
            std::string line;
            while (std::getline(in, line)) {
                // Lines are stored without their CR: "a=1\r\n" is kept as "a=1" and marks the file
                // for CRLF on the next write.
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                    c->crlf = true;
                }
                c->lines.push_back(line);
            }
        }
    }
    cache_ = std::move(c);
    return *cache_;
}

std::string Profile::GetString(const std::string& section, const std::string& key,
                               const std::string& def) const {
    const Content& c = Current();
    if (!c.exists) return def;
    const std::vector<std::string>& lines = c.lines;
    auto span = FindSection(lines, section);
    if (!span) return def;
    for (size_t i = span->begin; i < span->end; ++i) {
        auto kv = KeyValue(lines[i]);
        if (!kv || !EqualNoCase(kv->first, key)) continue;
        std::string v = kv->second;
        // Only a pair of like quotes is removed, and only when the value has at least two
        // characters: "\"on\"" gives on and 'x' gives x, but a lone quote or "a' stays as it is.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return v;
    }
    return def;
}

namespace {
// Passed as the default so that a missing key can be told apart from a value that is present but
// empty.
constexpr const char* kMissing = "\x01missing\x01";

// The leading integer of a value: 0 without digits; `overflow` when it does not fit 64 bits.
long long LeadingInteger(const std::string& v, bool* overflow) {
    errno = 0;
    char* end = nullptr;
    long long n = std::strtoll(v.c_str(), &end, 10);
    *overflow = errno == ERANGE;
    // strtoll skips leading white space and takes a sign. "12abc" gives 12, and "abc" gives 0
    // because no character was used. On overflow strtoll returns the nearest long long limit and
    // sets ERANGE.
    return end == v.c_str() ? 0 : n;
}
}  // namespace

int Profile::GetInt(const std::string& section, const std::string& key, int def) const {
    std::string v = GetString(section, key, kMissing);
    if (v == kMissing) return def;
    bool overflow = false;
    long long n = LeadingInteger(v, &overflow);
    // Clamped to int, so "9999999999" gives 2147483647. A value that overflowed long long lies
    // past these limits too and clamps the same way.
    if (n > 2147483647LL) return 2147483647;
    if (n < -2147483647LL - 1) return -2147483647 - 1;
    return static_cast<int>(n);
}

int Profile::GetIntInRange(const std::string& section, const std::string& key, int def, int lo,
                           int hi) const {
    std::string v = GetString(section, key, kMissing);
    if (v == kMissing) return def;
    bool overflow = false;
    long long n = LeadingInteger(v, &overflow);
    if (!overflow && n >= lo && n <= hi) return static_cast<int>(n);
    std::string problem = "\"" + key + "\" in [" + section + "] of " + path_ + " is " + v + "; it must be " +
                          std::to_string(lo) + " to " + std::to_string(hi) + ".";
    // The same refusal is kept only once, so reading one bad key on every refresh does not grow
    // the list. For example, lo 1, hi 10 and the value "0" add one sentence naming 1 to 10.
    if (std::find(problems_.begin(), problems_.end(), problem) == problems_.end())
        problems_.push_back(std::move(problem));
    return def;
}

bool Profile::Apply(const Edit& edit) {
    const Content& now = Current();
    // Changes go to a copy, so the cache stays as it was read when the write fails.
    auto next = std::make_shared<Content>(now);
    for (const auto& ch : edit.changes_) {
        if (ch.remove)
            DeleteIn(next->lines, ch.section, ch.key);
        else
            SetIn(next->lines, ch.section, ch.key, ch.value);
    }
    // Edits that leave the lines as they were, such as setting a key to its present value, skip
    // the write entirely.
    if (next->lines == now.lines) return true;
    if (!WriteFileAtomic(path_, Joined(next->lines, next->crlf))) {
        // After a failed write the cache is dropped, so the next read goes to disk.
        cache_.reset();
        return false;
    }
    struct stat st {};
    // When the new file cannot be stat'ed the write still counts as done; dropping the cache makes
    // the next read fetch the file.
    if (::stat(path_.c_str(), &st) != 0) {
        cache_.reset();
        return true;
    }
    next->exists = true;
    // Recording the written file's identity lets the next Current() reuse these lines instead of
    // reading back what was just written.
    next->Identify(st);
    cache_ = std::move(next);
    return true;
}

bool Profile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    Edit e;
    e.Set(section, key, value);
    return Apply(e);
}

bool Profile::WriteInt(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool Profile::DeleteKey(const std::string& section, const std::string& key) {
    Edit e;
    e.Delete(section, key);
    return Apply(e);
}

std::vector<std::string> Profile::Keys(const std::string& section) const {
    std::vector<std::string> out;
    const Content& c = Current();
    // A missing file has no lines, so no section is found and the list is empty. Comments and
    // lines without '=' are skipped, and a duplicated key is listed each time it appears.
    auto span = FindSection(c.lines, section);
    if (!span) return out;
    for (size_t i = span->begin; i < span->end; ++i)
        if (auto kv = KeyValue(c.lines[i])) out.push_back(kv->first);
    return out;
}

}  // namespace platform
