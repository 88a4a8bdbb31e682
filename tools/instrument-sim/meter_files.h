#pragma once
// The simulated meter's storage: one sub-folder of the content folder per drive letter, each
// file served as a list of records.
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct StoredFile {
    std::string name;  // as listed (".rec" dropped)
    std::string path;
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class MeterFiles {
public:
    explicit MeterFiles(std::string folder) : folder_(std::move(folder)) {}
    const std::string& Folder() const { return folder_; }

    // Drive letters present (upper case), in order.
    std::vector<char> Drives() const;
    // Files of a drive sorted by listed name; letter 0 means the first drive.
    std::vector<StoredFile> List(char drive) const;
    // Records of a stored file as hexadecimal texts: a ".rec" file line by line, a typed table
    // file as table information, headers, columns, enumerations and rows, any other file as its
    // lines (with their line ends, at most 200 bytes a record). False when it cannot be read.
    bool Records(const StoredFile& f, std::vector<std::string>* hex) const;
    bool Find(char drive, const std::string& name, StoredFile* out) const;

    // A new ".rec" file for a download; false for a name that would leave the drive folder.
    bool Create(char drive, const std::string& name, int year, int month, int day, int hour, int minute,
                int second, std::string* path);
    bool Append(const std::string& path, const std::string& hexRecord);
    // Removes every file of a drive (0: of all drives).
    void Erase(char drive);

    char Resolve(char drive) const;

private:
    std::string folder_;
};

// True when the name is a plain file name (no folder parts, no "..", no control characters).
bool SafeFileName(const std::string& name);

}  // namespace sim
