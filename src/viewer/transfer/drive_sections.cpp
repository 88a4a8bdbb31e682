#include "viewer/transfer/drive_sections.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/profile.h"
#include "platform/text.h"

namespace transfer {
namespace {

constexpr const char* kSections[kFileSetCount] = {"SATELLITE", "CATV", "LNM-4QB", "LN4QB-PT"};

// Satellite meters keep their measurements on A and what the installer prepares on the PC
// (plans, limits, transponder lists) on B. Older record streams carry no extension on the meter,
// so "All files" is the type that lists them next to everything else.
// Cable/terrestrial meters: measurements on A, set-up files (plans, limits, scripts) on B.
// The monitors log to A and take their configuration and scripts on B.
const std::string kDefaults =
    "[SATELLITE]\n"
    "nDisks=2\n"
    "Disk0=A: Measurements\n"
    "Write0=0\n"
    "Disk1=B: Plans and limits\n"
    "Write1=1\n"
    "[SATELLITE Disk0]\n"
    "nTypes=8\n"
    "Type0=All files\n"
    "Type1=Satellite spectrums (*.spc)\n"
    "Type2=Satellite PoP scans (*.spop)\n"
    "Type3=Limit scans, all (*.slm*)\n"
    "Type4=Remote limit scans (*.json)\n"
    "Type5=Custom limit scans (*.slf)\n"
    "Type6=Transponder lists (*.tran)\n"
    "Type7=Log files (*.log)\n"
    "[SATELLITE Disk1]\n"
    "nTypes=5\n"
    "Type0=All files\n"
    "Type1=Satellite plans (*.spln)\n"
    "Type2=Satellite limits (*.slim)\n"
    "Type3=Custom transponders (*.tran)\n"
    "Type4=Custom limit files (*.slf)\n"
    "[CATV]\n"
    "nDisks=2\n"
    "Disk0=A: Measurements\n"
    "Write0=0\n"
    "Disk1=B: Setup\n"
    "Write1=1\n"
    "[CATV Disk0]\n"
    "nTypes=9\n"
    "Type0=All files\n"
    "Type1=Cable/air spectrum (*.cspc)\n"
    "Type2=Channel scans - all (*.ccs*)\n"
    "Type3=Proof of performance (*.cpop)\n"
    "Type4=Cable tests (*.cbl)\n"
    "Type5=Cable/air constellation (*.ccon)\n"
    "Type6=Cable/air favorites (*.cfav)\n"
    "Type7=Text files (*.txt)\n"
    "Type8=Log files (*.log)\n"
    "[CATV Disk1]\n"
    "nTypes=5\n"
    "Type0=All files\n"
    "Type1=Channel plans (*.pln)\n"
    "Type2=Cable/air limits (*.clim)\n"
    "Type3=Scripts (*.scrp)\n"
    "Type4=Cable/air favorites (*.cfav)\n"
    "[LNM-4QB]\n"
    "nDisks=2\n"
    "Disk0=A: Monitor data\n"
    "Write0=0\n"
    "Disk1=B: Configuration\n"
    "Write1=1\n"
    "[LNM-4QB Disk0]\n"
    "nTypes=4\n"
    "Type0=All files\n"
    "Type1=Monitor data files (*.csv)\n"
    "Type2=Log files (*.log)\n"
    "Type3=Cable/air spectrum (*.cspc)\n"
    "[LNM-4QB Disk1]\n"
    "nTypes=5\n"
    "Type0=All files\n"
    "Type1=Monitor scripts (*.cfg)\n"
    "Type2=Scripts (*.scrp)\n"
    "Type3=Channel plans (*.pln)\n"
    "Type4=Text files (*.txt)\n"
    "[LN4QB-PT]\n"
    "nDisks=2\n"
    "Disk0=A: Monitor data\n"
    "Write0=0\n"
    "Disk1=B: Configuration\n"
    "Write1=1\n"
    "[LN4QB-PT Disk0]\n"
    "nTypes=5\n"
    "Type0=All files\n"
    "Type1=Monitor data files (*.csv)\n"
    "Type2=Channel scans - no limits (*.ccsn)\n"
    "Type3=Log files (*.log)\n"
    "Type4=Cable/air spectrum (*.cspc)\n"
    "[LN4QB-PT Disk1]\n"
    "nTypes=5\n"
    "Type0=All files\n"
    "Type1=Monitor scripts (*.cfg)\n"
    "Type2=Scripts (*.scrp)\n"
    "Type3=Cable/air limits (*.clim)\n"
    "Type4=Channel plans (*.pln)\n";

}  // namespace

const char* FileSetSection(int fileSet) {
    return fileSet >= 0 && fileSet < kFileSetCount ? kSections[fileSet] : "";
}

bool FileType::Matches(const std::string& name) const {
    if (lower.empty()) return true;
    return name.find(lower) != std::string::npos || name.find(upper) != std::string::npos;
}

std::string TypePattern(const std::string& description) {
    auto star = description.find("*.");
    if (star == std::string::npos) return "";
    auto close = description.find(')', star);
    std::string p =
        description.substr(star + 1, close == std::string::npos ? std::string::npos : close - star - 1);
    if (!p.empty() && p.back() == '*') p.pop_back();
    return p;
}

FileType MakeFileType(const std::string& description) {
    FileType t;
    t.description = description;
    t.lower = TypePattern(description);
    t.upper = platform::ToUpper(t.lower);
    return t;
}

std::vector<DriveInfo> LoadDrives(const platform::Profile& settings, int fileSet) {
    std::vector<DriveInfo> drives;
    const std::string section = FileSetSection(fileSet);
    if (section.empty()) return drives;
    int n = std::clamp(settings.GetInt(section, "nDisks", 0), 0, kMaxDrives);
    char key[32];
    for (int d = 0; d < n; ++d) {
        DriveInfo drive;
        std::snprintf(key, sizeof key, "Disk%d", d);
        drive.name = settings.GetString(section, key, "None");
        drive.letter = drive.name.empty() ? 0 : drive.name[0];
        std::snprintf(key, sizeof key, "Write%d", d);
        drive.writable = settings.GetInt(section, key, 0) != 0;
        std::snprintf(key, sizeof key, "%s Disk%d", section.c_str(), d);
        const std::string typeSection = key;
        int nt = std::clamp(settings.GetInt(typeSection, "nTypes", 0), 0, kMaxTypes);
        for (int t = 0; t < nt; ++t) {
            std::snprintf(key, sizeof key, "Type%d", t);
            drive.types.push_back(MakeFileType(settings.GetString(typeSection, key, "None")));
        }
        if (drive.types.empty()) drive.types.push_back(MakeFileType("None"));
        drives.push_back(std::move(drive));
    }
    return drives;
}

const std::string& DefaultDriveSections() {
    return kDefaults;
}

namespace {

// The shipped sections as (section, key, value) in file order.
struct ShippedKey {
    std::string section, key, value;
};
std::vector<ShippedKey> ShippedKeys() {
    std::vector<ShippedKey> out;
    std::istringstream in(kDefaults);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line.front() == '[') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        auto eq = line.find('=');
        out.push_back({section, line.substr(0, eq), line.substr(eq + 1)});
    }
    return out;
}

bool Missing(const platform::Profile& settings, const std::string& section, const std::string& key) {
    static const std::string kAbsent =
        "\x01"
        "absent"
        "\x01";
    return settings.GetString(section, key, kAbsent) == kAbsent;
}

// The number at the end of "Disk3" / "Type12" after `prefix`; -1 when the key is not of that form.
int IndexAfter(const std::string& key, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    if (key.size() <= n || key.compare(0, n, prefix) != 0) return -1;
    return std::atoi(key.c_str() + n);
}

}  // namespace

bool EnsureDriveSections(platform::Profile& settings) {
    // A file set counts as described only when every key its counts call for is there: a first
    // run that an older version had interrupted could leave "nDisks" without the drives and types
    // it counts. What is missing is completed from the shipped sections, within the counts the
    // file already gives; keys the user has are never changed. All of it goes to the file in one
    // write, so an interrupted run leaves either none of it or all of it.
    const std::vector<ShippedKey> shipped = ShippedKeys();
    // The count a section's keys are measured against: the file's when it has one, else ours.
    auto count = [&](const std::string& section, const char* key) {
        if (!Missing(settings, section, key))
            return std::clamp(settings.GetInt(section, key, 0), 0, kMaxTypes);
        for (const auto& k : shipped)
            if (k.section == section && k.key == key) return std::atoi(k.value.c_str());
        return 0;
    };
    // A drive the user named differently is the user's own: nothing is added to it.
    auto usersOwn = [&](const std::string& set, int drive) {
        const std::string key = "Disk" + std::to_string(drive);
        if (Missing(settings, set, key)) return false;
        for (const auto& k : shipped)
            if (k.section == set && k.key == key) return settings.GetString(set, key, "") != k.value;
        return true;
    };
    platform::Profile::Edit edit;
    for (int s = 0; s < kFileSetCount; ++s) {
        const std::string set = kSections[s];
        const int disks = count(set, "nDisks");
        for (const auto& k : shipped) {
            bool needed = false;
            if (k.section == set) {
                int index = std::max(IndexAfter(k.key, "Disk"), IndexAfter(k.key, "Write"));
                needed = k.key == "nDisks" || (index >= 0 && index < disks && !usersOwn(set, index));
            } else if (k.section.rfind(set + " Disk", 0) == 0) {
                int drive = std::atoi(k.section.c_str() + set.size() + 5);
                int index = IndexAfter(k.key, "Type");
                needed = drive < disks && !usersOwn(set, drive) &&
                         (k.key == "nTypes" || (index >= 0 && index < count(k.section, "nTypes")));
            }
            if (needed && Missing(settings, k.section, k.key)) edit.Set(k.section, k.key, k.value);
        }
    }
    return settings.Apply(edit);
}

}  // namespace transfer
