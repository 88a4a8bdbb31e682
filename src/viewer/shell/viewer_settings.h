#pragma once
// The viewer's settings file: the program-wide values read at start, the recent-file list and
// the files that ship beside the program (print formats, default settings).
#include <string>
#include <vector>

#include "platform/profile.h"

namespace shell {

struct ViewerSettings {
    int allFields = 0;
    int printSummary = 1;
    int adjChannel = 1;
    int sortByFreq = 0;
    int previewPages = 0;
    std::string programFolder;  // ends with '/'
    std::string settingsFile;
    std::string dataFolder;  // ends with '/'

    // Reads the keys with their defaults; a missing file gives all defaults. The four report
    // choices are 0 or 1, "PreviewPages" 0 to 2; a value outside is refused (Problems()).
    static ViewerSettings Load(const platform::Profile& profile, const std::string& programFolder);
    // Writes the four "Properties" keys (the report properties dialog does so when closed).
    bool SaveProperties(platform::Profile& profile) const;
};

// The most recently opened files, newest first, kept in "Recent File List" as "File1".."File4".
class RecentFileList {
public:
    explicit RecentFileList(int size = 4) : size_(size) {}

    void Load(const platform::Profile& profile);
    // Writes every entry and removes the keys of unused ones.
    bool Save(platform::Profile& profile) const;

    // Moves (or puts) the path at the front; the oldest falls off the end.
    void Add(const std::string& path);
    void Remove(int index);
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    int size_;
    std::vector<std::string> entries_;
};

// The folder "Formats/" under the program folder.
std::string FormatsFolder(const std::string& programFolder);

// Puts what ships with the program into the program folder when it is not there yet: the
// settings file (from "<shipped>/Lumatrace.ini.default") and the print formats (from
// "<shipped>/Formats/"). Files already present are never replaced. Returns false when the
// program folder cannot be made.
bool InstallProgramFiles(const std::string& programFolder, const std::vector<std::string>& shippedFolders);

}  // namespace shell
