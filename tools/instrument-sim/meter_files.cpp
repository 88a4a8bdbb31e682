/*
 * Keeps a simulated meter's stored files in a host folder: each one-letter subfolder is a drive,
 * and each regular file in it is a stored file, listed by name (a ".rec" suffix dropped) with its
 * modification time as the file's date. Records turns a file into hexadecimal record strings:
 * ".rec" files line by line, table text through TblFile, and anything else as hex of its raw
 * bytes. Create makes an empty ".rec" file stamped with the time the host sent, and Append adds
 * one hex record per line while keeping that stamp. Every lookup lists the folder afresh; folder_
 * is the only state.
 */
#include "meter_files.h"

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/text.h"
#include "table/tbl_file.h"

namespace fs = std::filesystem;

namespace sim {

namespace {
// Two upper-case digits per byte, so "A\n" gives "410A".
std::string ToHex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(d[c >> 4]);
        out.push_back(d[c & 15]);
    }
    return out;
}

}  // namespace

// Refuses empty, "." and "..", any slash, backslash, control byte or DEL, and any name containing
// "..", so "a..b" is refused as well.
bool SafeFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == 0x7F) return false;
    return name.find("..") == std::string::npos;
}

// Letters come back upper-cased and sorted. A folder holding both "a" and "A" yields 'A' twice,
// and an unreadable folder yields none.
std::vector<char> MeterFiles::Drives() const {
    std::vector<char> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder_, ec)) {
        std::string n = e.path().filename().string();
        if (e.is_directory() && n.size() == 1 && std::isalpha(static_cast<unsigned char>(n[0])))
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(n[0]))));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A zero drive means the first drive present, or 'A' when there is none.
char MeterFiles::Resolve(char drive) const {
    if (drive) return static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
    auto d = Drives();
    return d.empty() ? 'A' : d[0];
}

// Both the upper- and lower-case folder of a drive are read, so drive 'A' lists "A" and "a"
// together.
std::vector<StoredFile> MeterFiles::List(char drive) const {
    std::vector<StoredFile> out;
    drive = Resolve(drive);
    std::error_code ec;
    for (const char letter : {drive, static_cast<char>(std::tolower(static_cast<unsigned char>(drive)))}) {
        fs::path dir = fs::path(folder_) / std::string(1, letter);
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            if (!e.is_regular_file()) continue;
            StoredFile f;
            f.path = e.path().string();
            f.name = e.path().filename().string();
            // "LOG.rec" lists as "LOG", the same name as a plain file called "LOG".
            if (platform::EndsWith(f.name, ".rec")) f.name.resize(f.name.size() - 4);
            struct stat st {};
            // If stat fails, the date fields keep StoredFile's defaults.
            if (::stat(f.path.c_str(), &st) == 0) {
                std::tm tm{};
                ::localtime_r(&st.st_mtime, &tm);
                f.year = tm.tm_year + 1900;
                f.month = tm.tm_mon + 1;
                f.day = tm.tm_mday;
                f.hour = tm.tm_hour;
                f.minute = tm.tm_min;
                f.second = tm.tm_sec;
            }
            out.push_back(std::move(f));
        }
        // For a drive that is not a letter, both spellings are the same folder, so this stops
        // after one pass instead of listing it twice.
        if (letter == static_cast<char>(std::tolower(static_cast<unsigned char>(drive)))) break;
    }
    // The directory command's entry index is the position in this name order.
    std::sort(out.begin(), out.end(),
              [](const StoredFile& a, const StoredFile& b) { return a.name < b.name; });
    return out;
}

// Exact, case-sensitive match; the first in name order wins.
bool MeterFiles::Find(char drive, const std::string& name, StoredFile* out) const {
    for (const auto& f : List(drive)) {
        if (f.name == name) {
            *out = f;
            return true;
        }
    }
    return false;
}

bool MeterFiles::Records(const StoredFile& f, std::vector<std::string>* hex) const {
    hex->clear();
    std::ifstream in(f.path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string content = ss.str();
    // Lines of a ".rec" file are taken as records as they stand, with a trailing CR removed and
    // blank lines skipped.
    if (platform::EndsWith(f.path, ".rec")) {
        std::istringstream lines(content);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) hex->push_back(line);
        }
        return true;
    }
    auto table = std::make_unique<table::TblFile>();
    if (table->ReadTableText(content) == 0 && table->ColumnCount() > 0) {
        for (int i = 0; i < table->TotalRecords(); ++i) hex->push_back(table->RecordHex(i));
        return true;
    }
    // Otherwise each line, its '\n' included, is cut into pieces of at most 200 bytes. For
    // example, a 450-byte line gives records of 200, 200 and 50 bytes (400, 400 and 100 hex
    // digits).
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        end = end == std::string::npos ? content.size() : end + 1;
        for (std::size_t at = pos; at < end; at += 200)
            hex->push_back(ToHex(content.substr(at, std::min<std::size_t>(200, end - at))));
        pos = end;
    }
    return true;
}

bool MeterFiles::Create(char drive, const std::string& name, int year, int month, int day, int hour,
                        int minute, int second, std::string* path) {
    // The name is checked before any drive folder is created.
    if (!SafeFileName(name)) return false;
    fs::path dir = fs::path(folder_) / std::string(1, Resolve(drive));
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Always ".rec", so Records later reads it back line by line.
    fs::path p = dir / (name + ".rec");
    {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        if (!out) return false;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime decide on daylight saving time. Local time here matches List's localtime_r,
    // so the listing shows the time that was sent.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    // If mktime fails, the file keeps its current modification time.
    if (t != static_cast<std::time_t>(-1)) {
        utimbuf ub{t, t};
        ::utime(p.c_str(), &ub);
    }
    *path = p.string();
    return true;
}

bool MeterFiles::Append(const std::string& path, const std::string& hexRecord) {
    struct stat st {};
    // The old time is read before writing so it can be put back; without this, the listing would
    // show the last append instead of the creation time.
    bool keepTime = ::stat(path.c_str(), &st) == 0;
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        if (!out) return false;
        out << hexRecord << "\n";
    }
    if (keepTime) {
        utimbuf ub{st.st_mtime, st.st_mtime};
        ::utime(path.c_str(), &ub);
    }
    return true;
}

void MeterFiles::Erase(char drive) {
    std::error_code ec;
    // Zero erases every drive, otherwise only the resolved one. Only the regular files that List
    // sees are removed; folders stay.
    std::vector<char> drives = drive ? std::vector<char>{Resolve(drive)} : Drives();
    for (char d : drives) {
        for (const auto& f : List(d)) fs::remove(f.path, ec);
    }
}

}  // namespace sim
