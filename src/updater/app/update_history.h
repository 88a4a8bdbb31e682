#pragma once
// The update history: one row per started update in "log.txt" (the copy read back) and
// "UpdateHistory.xls" (for spreadsheet programs), both in the program folder.
#include <string>
#include <vector>

namespace updater {

struct HistoryComponent {
    std::string name;  // the description's component name
    std::string installedId;
    std::string installedVersion;
};

struct HistoryRecord {
    std::string date;  // the user's short date ("%x"); filled in by AppendHistory when empty
    std::string serial;
    std::string hardware;
    std::string version;  // the meter's version from its identity
    // The rows in dialog order; row 0 is the boot program.
    std::vector<HistoryComponent> rows;
};

// Appends one row and writes both files (each through a temporary file and a rename). Returns
// false when a file could not be written; the caller goes on either way.
bool AppendHistory(const std::string& programFolder, const HistoryRecord& record);

// The current date as the user's locale writes it.
std::string LocaleShortDate();

}  // namespace updater
