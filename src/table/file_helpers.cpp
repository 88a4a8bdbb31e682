#include "table/file_helpers.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace table {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

std::tm LocalMtime(const std::string& path) {
    struct stat st {};
    time_t t = 0;
    if (::stat(path.c_str(), &st) == 0) t = st.st_mtime;
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Reads up to `width` decimal digits (with an optional sign) as scanf's "%Nd" would, skipping
// leading white space; false when no digit is there.
bool ReadNumber(std::string_view s, size_t& pos, int width, int* out) {
    while (pos < s.size() && (s[pos] == ' ' || (s[pos] >= '\t' && s[pos] <= '\r'))) ++pos;
    size_t start = pos;
    bool neg = false;
    int used = 0;
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) {
        neg = s[pos] == '-';
        ++pos;
        ++used;
    }
    long v = 0;
    int digits = 0;
    while (pos < s.size() && used < width && s[pos] >= '0' && s[pos] <= '9') {
        v = v * 10 + (s[pos] - '0');
        ++pos;
        ++used;
        ++digits;
    }
    if (digits == 0) {
        pos = start;
        return false;
    }
    *out = static_cast<int>(neg ? -v : v);
    return true;
}

bool Expect(std::string_view s, size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

struct LocaleHandle {
    locale_t loc = nullptr;
    explicit LocaleHandle(const char* name) {
        loc = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(nullptr));
        if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    }
    ~LocaleHandle() {
        if (loc) freelocale(loc);
    }
    LocaleHandle(const LocaleHandle&) = delete;
    LocaleHandle& operator=(const LocaleHandle&) = delete;
};

std::string FormatShortDate(std::string_view text, locale_t loc) {
    // Reads the date as "%hd/%hd/%hd" (or year first with dashes): numbers that are missing
    // stay 0, which the range check below then keeps as raw text.
    int a = 0, b = 0, c = 0;
    int month = 0, day = 0, year = 0;
    size_t pos = 0;
    if (text.size() > 4 && text[4] == '-') {
        if (ReadNumber(text, pos, 6, &a) && Expect(text, pos, '-') && ReadNumber(text, pos, 6, &b) &&
            Expect(text, pos, '-'))
            ReadNumber(text, pos, 6, &c);
        year = a, month = b, day = c;
    } else {
        if (ReadNumber(text, pos, 6, &a) && Expect(text, pos, '/') && ReadNumber(text, pos, 6, &b) &&
            Expect(text, pos, '/'))
            ReadNumber(text, pos, 6, &c);
        month = a, day = b, year = c;
    }
    std::string rest = text.size() > 10 ? std::string(text.substr(10)) : std::string();
    if (year < 2000) year = 2000;
    if (month < 1 || month > 12 || day < 1 || day > 31 || year > 9999 || !loc)
        return std::string(text.substr(0, std::min<size_t>(10, text.size()))) + rest;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    // Lets the locale's format see a consistent weekday should it show one. Worked out from the
    // calendar, not with mktime: mktime looks up the time zone (a stat of /etc/localtime) on every
    // call, once per date cell of a table, and a weekday does not depend on the zone.
    tm.tm_wday = DayOfWeek(year, month, day);
    char buf[32];
    size_t n = strftime_l(buf, sizeof buf, "%x", &tm, loc);
    return std::string(buf, n) + rest;
}

}  // namespace

int DayOfWeek(int year, int month, int day) {
    // Days since 1970-01-01 (a Thursday), counted in 400-year eras of 146097 days.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + doe - 719468;
    return static_cast<int>(((days + 4) % 7 + 7) % 7);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    return f != nullptr;
}

std::string FileDateText(const std::string& path) {
    std::tm tm = LocalMtime(path);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string FileTimeText(const std::string& path) {
    std::tm tm = LocalMtime(path);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

bool SetFileTimes(const std::string& path, std::string_view text) {
    int v[6] = {0, 0, 0, 0, 0, 0};  // month, day, year, hours, minutes, seconds
    static const int widths[6] = {2, 2, 4, 2, 2, 2};
    static const char seps[6] = {'/', '/', ' ', ':', ':', '\0'};
    size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        if (!ReadNumber(text, pos, widths[i], &v[i])) break;
        if (i < 5) {
            // A blank before the time is white space to scanf, which ReadNumber skips.
            if (seps[i] != ' ' && !Expect(text, pos, seps[i])) break;
        }
    }
    auto clamp = [](int x, int lo, int hi) { return std::clamp(x, lo, hi); };
    std::tm tm{};
    tm.tm_mon = clamp(v[0], 1, 12) - 1;
    tm.tm_mday = clamp(v[1], 1, 31);
    tm.tm_year = clamp(v[2], 2000, 3000) - 1900;
    tm.tm_hour = clamp(v[3], 0, 23);
    tm.tm_min = clamp(v[4], 0, 59);
    tm.tm_sec = clamp(v[5], 0, 59);
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1)) return false;
    struct timespec times[2];
    times[0].tv_sec = t;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

PathParts SplitPath(std::string_view path) {
    if (path.size() > 511) path = path.substr(0, 511);
    PathParts p;
    size_t sep = path.rfind('\\');
    if (sep == std::string_view::npos) sep = path.rfind('/');
    std::string_view name = path;
    if (sep != std::string_view::npos) {
        p.folder = std::string(path.substr(0, sep + 1));
        name = path.substr(sep + 1);
    }
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        p.extension = std::string(name.substr(dot));
        name = name.substr(0, dot);
    }
    p.name = std::string(name);
    return p;
}

void AppendLocaleDate(std::string& out, std::string_view text) {
    static const LocaleHandle userLocale("");
    out += FormatShortDate(text, userLocale.loc);
}

std::string LocaleDate(std::string_view text) {
    std::string out;
    AppendLocaleDate(out, text);
    return out;
}

std::string LocaleDateIn(std::string_view text, const char* localeName) {
    LocaleHandle loc(localeName ? localeName : "C");
    return FormatShortDate(text, loc.loc);
}

}  // namespace table
