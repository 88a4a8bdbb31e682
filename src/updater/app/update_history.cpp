/*
 * Adds one row to the update history in the program folder. The earlier rows are read back from
 * "log.txt", and a fresh table with a header is built when that read fails. The new row is added,
 * and the same table is then written to both files, so "UpdateHistory.xls" is rewritten from the
 * log's rows each time.
 */
#include "updater/app/update_history.h"

#include <clocale>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/app_folders.h"
#include "table/txt_table.h"

namespace updater {

namespace {

const HistoryComponent* FindRow(const HistoryRecord& r, const char* name) {
    for (const HistoryComponent& c : r.rows)
        if (c.name == name) return &c;
    return nullptr;
}

// Writes to a file beside the target and renames it over the target, so a failed write leaves the
// previous file whole. The temporary file is removed after either failure.
bool SaveReplacing(const table::TxtTable& t, const std::string& path) {
    const std::string temp = path + ".tmp";
    if (t.SaveTable(temp) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string LocaleShortDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[64];
    // strftime returns 0 when the text does not fit the buffer, and the date is then empty.
    const std::size_t n = std::strftime(buf, sizeof buf, "%x", &tm);
    return std::string(buf, n);
}

bool AppendHistory(const std::string& programFolder, const HistoryRecord& record) {
    const std::string log = platform::JoinPath(programFolder, "log.txt");
    const std::string xls = platform::JoinPath(programFolder, "UpdateHistory.xls");

    table::TxtTable t(table::TxtForm::Updater);
    // A log that cannot be opened starts a new table whose ten column heads match, in order, the
    // ten cells the row below fills.
    if (t.OpenTable(log) != 0) {
        t = table::TxtTable(table::TxtForm::Updater);
        t.SetPair("HISTORY", "UPDATE");
        for (const char* c : {"DATE", "SERIAL", "HARDWARE", "BOOT", "SOFTWARE", "FIELDGUIDE", "VERSION",
                              "POSTAL", "VERSION", "TUNER"})
            t.AddColumn(c);
    }
    const HistoryComponent* guide = FindRow(record, "Field guide");
    const HistoryComponent* postal = FindRow(record, "Postal codes");
    const HistoryComponent* tuner = FindRow(record, "Tuner code");
    // Row 0's version goes under BOOT. The other components are found by their description names,
    // and a component that is absent leaves its cells empty.
    t.AddRow({record.date.empty() ? LocaleShortDate() : record.date, record.serial, record.hardware,
              record.rows.empty() ? std::string() : record.rows.front().installedVersion, record.version,
              guide ? guide->installedId : "", guide ? guide->installedVersion : "",
              postal ? postal->installedId : "", postal ? postal->installedVersion : "",
              tuner ? tuner->installedVersion : ""});
    // The second save is tried even when the first one fails.
    const bool a = SaveReplacing(t, log);
    const bool b = SaveReplacing(t, xls);
    return a && b;
}

}  // namespace updater
