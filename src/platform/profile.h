#pragma once
// Settings files in the INI layout, read and written with the semantics the programs were
// designed around: case-insensitive section and key names, defaults for missing keys, the file
// created on the first write, and every line the program does not touch kept as it was.
//
// The file is read once and kept; a later read only looks at the file's identity (device, inode,
// size, times) and reads it again when someone else replaced or changed it. Every write replaces
// the whole file through a temporary file that is forced to disk, so a crash or a full disk never
// leaves half a settings file. A Profile belongs to one thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Profile {
public:
    Profile() = default;
    explicit Profile(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }
    void SetPath(std::string path) {
        path_ = std::move(path);
        cache_.reset();
    }

    // The value with surrounding blanks removed, and one pair of matching quotes stripped;
    // `def` when the section, the key or the file is missing.
    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    // The leading decimal integer of the value (an optional sign, then digits); 0 when the value
    // does not start with a number; `def` when the key is missing. Beyond the range of int it
    // stops at the nearest end.
    int GetInt(const std::string& section, const std::string& key, int def) const;
    // As GetInt, but a value outside lo..hi (a number too long for any type included) is refused:
    // the result is `def` and the refusal is kept in Problems(), naming the key and the range.
    int GetIntInRange(const std::string& section, const std::string& key, int def, int lo, int hi) const;
    // What GetIntInRange refused since the last ClearProblems(), one sentence each.
    const std::vector<std::string>& Problems() const { return problems_; }
    void ClearProblems() const { problems_.clear(); }

    // Several changes that reach the file together in one write, or not at all.
    class Edit {
    public:
        void Set(const std::string& section, const std::string& key, const std::string& value) {
            changes_.push_back({section, key, value, false});
        }
        void Delete(const std::string& section, const std::string& key) {
            changes_.push_back({section, key, {}, true});
        }
        bool Empty() const { return changes_.empty(); }

    private:
        friend class Profile;
        struct Change {
            std::string section, key, value;
            bool remove;
        };
        std::vector<Change> changes_;
    };
    // Applies every change in order and writes the file once (not at all when nothing changes).
    // False, with errno set, when the file cannot be written; the file is then as it was.
    bool Apply(const Edit& edit);

    // Replaces the key's value, adds the key at the end of its section, or adds the section at
    // the end of the file. Returns false when the file cannot be written.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInt(const std::string& section, const std::string& key, int value);
    // Removes one key (a missing key is not an error).
    bool DeleteKey(const std::string& section, const std::string& key);

    // Names of the keys of a section in file order.
    std::vector<std::string> Keys(const std::string& section) const;

    // How often the file has been read from disk by this object (tests).
    int FileReads() const { return reads_; }

private:
    struct Content;
    const Content& Current() const;

    std::string path_;
    mutable std::shared_ptr<Content> cache_;
    mutable std::vector<std::string> problems_;
    mutable int reads_ = 0;
};

}  // namespace platform
