/*
 * Builds the PC-side rows of the transfer dialog from one folder and moves up the folder tree.
 * ListPcFolder reads the folder once and splits its entries into sub-folders and files that match
 * the chosen type. It sorts each group by name and places both after the parent row. ParentFolder
 * trims a path back to the separator before its last character.
 */
#include "viewer/transfer/pc_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "table/file_helpers.h"

namespace transfer {

std::vector<PcRow> ListPcFolder(const std::string& folder, const FileType& type) {
    std::vector<PcRow> rows;
    PcRow parent;
    parent.name = kParentRow;
    parent.folder = true;
    rows.push_back(parent);

    std::vector<PcRow> folders, files;
    std::error_code ec;
    // A folder that cannot be opened, or an error while stepping, ends the loop and keeps only the
    // rows found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code sec;
        if (it->is_directory(sec)) {
            PcRow r;
            r.name = name;
            r.folder = true;
            folders.push_back(r);
            continue;
        }
        if (!it->is_regular_file(sec) || !type.Matches(name)) continue;
        // Temporary files of a save or an upload in progress (".luma-XXXXXX.tmp") are not offered.
        if (name.size() == 16 && name.rfind(".luma-", 0) == 0 && name.compare(12, 4, ".tmp") == 0) continue;
        PcRow r;
        r.name = name;
        struct stat st {};
        std::time_t t = 0;
        // When stat fails the time stays 0, so the row shows the epoch in local time instead of
        // being dropped.
        if (::stat(it->path().c_str(), &st) == 0) t = st.st_mtime;
        std::tm tm{};
        localtime_r(&t, &tm);
        char date[16], time[16];
        std::strftime(date, sizeof date, "%m/%d/%Y", &tm);
        std::strftime(time, sizeof time, "%H:%M:%S", &tm);
        r.dateText = date;
        r.timeText = time;
        r.shownDate = table::LocaleDate(r.dateText);
        files.push_back(r);
    }
    // Plain byte-wise string comparison, so upper-case names sort before lower-case ones.
    auto byName = [](const PcRow& a, const PcRow& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    rows.insert(rows.end(), folders.begin(), folders.end());
    rows.insert(rows.end(), files.begin(), files.end());
    return rows;
}

std::string ParentFolder(const std::string& folder) {
    if (folder.size() < 2) return folder;
    // The separator that ends the parent: the last one that is not the final character.
    std::size_t cut = std::string::npos;
    // i starts at the last index but is decremented before use, so the final character is skipped:
    // for "/data/sub/" the '/' at index 5 is found and "/data/" kept.
    for (std::size_t i = folder.size() - 1; i-- > 0;) {
        if (folder[i] == '/' || folder[i] == '\\') {
            cut = i;
            break;
        }
    }
    if (cut == std::string::npos) return folder;
    return folder.substr(0, cut + 1);
}

}  // namespace transfer
