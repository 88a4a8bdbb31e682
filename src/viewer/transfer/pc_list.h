#pragma once
// The PC side of the transfer dialog: the rows of one folder and the navigation between folders.
#include <string>
#include <vector>

#include "viewer/transfer/drive_sections.h"

namespace transfer {

inline constexpr const char* kParentRow = "[parent]";

struct PcRow {
    std::string name;
    bool folder = false;    // "[parent]" and sub-folders
    std::string dateText;   // "MM/DD/YYYY" of a file
    std::string shownDate;  // the same in the user's short date form
    std::string timeText;   // "hh:mm:ss"
    bool selected = false;
};

// "[parent]", the sub-folders by name, then the files that match the type, by name.
std::vector<PcRow> ListPcFolder(const std::string& folder, const FileType& type);

// The folder above `folder` ("/data/sub/" gives "/data/"); a folder with no separator before its
// last character stays as it is. Stored paths may still use "\".
std::string ParentFolder(const std::string& folder);

}  // namespace transfer
