#include "viewer/shell/viewer_settings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/app_folders.h"

namespace shell {

namespace fs = std::filesystem;

ViewerSettings ViewerSettings::Load(const platform::Profile& p, const std::string& programFolder) {
    ViewerSettings s;
    s.allFields = p.GetIntInRange("Properties", "AllFields", 0, 0, 1);
    s.printSummary = p.GetIntInRange("Properties", "PrintSummary", 1, 0, 1);
    s.adjChannel = p.GetIntInRange("Properties", "AdjChannel", 1, 0, 1);
    s.sortByFreq = p.GetIntInRange("Properties", "SortByFreq", 0, 0, 1);
    s.previewPages = p.GetIntInRange("Settings", "PreviewPages", 0, 0, 2);
    s.programFolder = platform::WithSlash(programFolder);
    s.settingsFile = p.Path();
    s.dataFolder = platform::DataFolder(p, s.programFolder);
    return s;
}

bool ViewerSettings::SaveProperties(platform::Profile& p) const {
    return p.WriteInt("Properties", "AllFields", allFields) &&
           p.WriteInt("Properties", "PrintSummary", printSummary) &&
           p.WriteInt("Properties", "AdjChannel", adjChannel) &&
           p.WriteInt("Properties", "SortByFreq", sortByFreq);
}

void RecentFileList::Load(const platform::Profile& profile) {
    entries_.clear();
    for (int i = 1; i <= size_; ++i) {
        std::string v = profile.GetString("Recent File List", "File" + std::to_string(i), "");
        if (!v.empty() && std::find(entries_.begin(), entries_.end(), v) == entries_.end())
            entries_.push_back(v);
    }
}

bool RecentFileList::Save(platform::Profile& profile) const {
    bool ok = true;
    for (int i = 0; i < size_; ++i) {
        std::string key = "File" + std::to_string(i + 1);
        if (i < static_cast<int>(entries_.size()))
            ok = profile.WriteString("Recent File List", key, entries_[i]) && ok;
        else
            ok = profile.DeleteKey("Recent File List", key) && ok;
    }
    return ok;
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
    entries_.insert(entries_.begin(), path);
    if (static_cast<int>(entries_.size()) > size_) entries_.resize(size_);
}

void RecentFileList::Remove(int index) {
    if (index >= 0 && index < static_cast<int>(entries_.size())) entries_.erase(entries_.begin() + index);
}

std::string FormatsFolder(const std::string& programFolder) {
    return platform::WithSlash(programFolder) + "Formats/";
}

bool InstallProgramFiles(const std::string& programFolder, const std::vector<std::string>& shippedFolders) {
    if (!platform::MakeFolders(programFolder)) return false;
    std::error_code ec;
    std::string settings = platform::WithSlash(programFolder) + "Lumatrace.ini";
    std::string formats = FormatsFolder(programFolder);
    for (const std::string& shipped : shippedFolders) {
        if (shipped.empty()) continue;
        std::string from = platform::WithSlash(shipped);
        if (fs::weakly_canonical(from, ec) == fs::weakly_canonical(programFolder, ec)) continue;
        if (!fs::exists(settings, ec) && fs::exists(from + "Lumatrace.ini.default", ec))
            fs::copy_file(from + "Lumatrace.ini.default", settings, ec);
        if (fs::is_directory(from + "Formats", ec)) {
            platform::MakeFolders(formats);
            for (const auto& e : fs::directory_iterator(from + "Formats", ec)) {
                fs::path target = fs::path(formats) / e.path().filename();
                if (e.is_regular_file(ec) && !fs::exists(target, ec)) fs::copy_file(e.path(), target, ec);
            }
        }
    }
    return true;
}

}  // namespace shell
