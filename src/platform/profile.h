#pragma once
// Settings files in the INI layout, read and written with the semantics the programs were
// designed around: case-insensitive section and key names, defaults for missing keys, the file
// created on the first write, and every line the program does not touch kept as it was.
#include <string>
#include <vector>

namespace platform {

class Profile {
public:
    Profile() = default;
    explicit Profile(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }

    // The value with surrounding blanks removed, and one pair of matching quotes stripped;
    // `def` when the section, the key or the file is missing.
    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    // The leading decimal integer of the value (an optional sign, then digits); 0 when the value
    // does not start with a number; `def` when the key is missing.
    int GetInt(const std::string& section, const std::string& key, int def) const;

    // Replaces the key's value, adds the key at the end of its section, or adds the section at
    // the end of the file. Returns false when the file cannot be written.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInt(const std::string& section, const std::string& key, int value);
    // Removes one key (a missing key is not an error).
    bool DeleteKey(const std::string& section, const std::string& key);

    // Names of the keys of a section in file order.
    std::vector<std::string> Keys(const std::string& section) const;

private:
    std::string path_;
};

}  // namespace platform
