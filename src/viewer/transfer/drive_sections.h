#pragma once
// The logical drives and file types a file set offers, as the settings file describes them.
#include <string>
#include <vector>

namespace platform {
class Profile;
}

namespace transfer {

constexpr int kFileSetCount = 4;
constexpr int kMaxDrives = 16;
constexpr int kMaxTypes = 16;

// "SATELLITE", "CATV", "LNM-4QB", "LN4QB-PT"; "" out of range.
const char* FileSetSection(int fileSet);

struct FileType {
    std::string description;
    std::string lower;  // ".spc" from "(*.spc)"; empty matches every name
    std::string upper;
    bool Matches(const std::string& name) const;
};

struct DriveInfo {
    std::string name;  // as shown; its first character is the drive letter
    char letter = 0;
    bool writable = false;
    std::vector<FileType> types;  // at least one ("None" when the section has none)
};

// The name pattern of a type description: the text from "*." up to ")" without the "*", with a
// trailing "*" dropped; "" when the description holds no "*.".
std::string TypePattern(const std::string& description);
FileType MakeFileType(const std::string& description);

// Reads the drives of a file set. Counts above 16 are cut to 16 (the dialog has no room for
// more); a drive without types gets the single type "None".
std::vector<DriveInfo> LoadDrives(const platform::Profile& settings, int fileSet);

// The drive and type sections that ship with the program, in the settings file's layout.
const std::string& DefaultDriveSections();

// Completes the drive and type sections of every file set from the shipped ones, in one write:
// a set without "nDisks" gets all of its keys; a set that has one gets what its counts call for
// and lacks, except on drives the user named otherwise. Keys the user has are never changed, and
// a complete file is not written at all. False when the file cannot be written.
bool EnsureDriveSections(platform::Profile& settings);

}  // namespace transfer
