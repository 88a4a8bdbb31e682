#pragma once
// Small stateless helpers for files and the system's date texts.
//
// Date texts are month first on a 24-hour clock: "%02d/%02d/%04d %02d:%02d:%02d" for a date with
// time, "%02d/%02d/%04d" for a date and "%02d:%02d:%02d" for a time.
#include <string>
#include <string_view>

namespace table {

// True when `path` names something that opens for reading as a file (a folder does not count,
// as it never opens as a file on the instrument's home platform either).
bool FileExists(const std::string& path);

// The modification time of the file in local time, "MM/DD/YYYY hh:mm:ss". A file whose status
// cannot be read gives the start of 1970 in local time.
std::string FileDateText(const std::string& path);

// The same time as "hh:mm:ss".
std::string FileTimeText(const std::string& path);

// Sets the access and modification times of the file to the local date and time in `text`
// ("MM/DD/YYYY hh:mm:ss"); missing numbers count as 0 and every number is brought into range
// (year 2000-3000, month 1-12, day 1-31, hours 0-23, minutes and seconds 0-59). Linux keeps no
// settable creation time, so only those two are set. Returns false when the file's times cannot
// be changed.
bool SetFileTimes(const std::string& path, std::string_view text);

struct PathParts {
    std::string folder;     // up to and including the last "\" (or "/" when there is no "\")
    std::string name;       // without the extension
    std::string extension;  // from the last "." of the name on, "." included; may be empty
};

// Splits a path of at most 511 characters (longer paths are cut).
PathParts SplitPath(std::string_view path);

// The date at the start of `text` ("MM/DD/YYYY" or "YYYY-MM-DD") in the user's short date form
// (LC_TIME / LANG of the environment), followed by the rest of `text` after its tenth character.
// Years below 2000 become 2000. A date whose month or day is out of range cannot be shown in the
// locale's form; its first ten characters are then kept as they stand.
std::string LocaleDate(std::string_view text);
// The same, appended to `out`.
void AppendLocaleDate(std::string& out, std::string_view text);

// The same in a named locale ("C", "en_US.UTF-8", ...); an unknown name falls back to "C".
std::string LocaleDateIn(std::string_view text, const char* localeName);

// Day of the week (0 Sunday ... 6 Saturday) of a date of the Gregorian calendar, worked out without
// the time zone: the date helpers run once per table cell, and mktime stats the zone file each time.
int DayOfWeek(int year, int month, int day);

}  // namespace table
