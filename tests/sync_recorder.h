#pragma once
// Records what the durable writes ask of the disk, in order, while it is installed; each step is
// still done for real. "file NAME", "rename NAME -> NAME", "folder PATH" with names from the
// last '/'.
#include <string>
#include <vector>

#include "platform/atomic_file.h"

namespace testutil {

class SyncRecorder : public platform::DiskSync {
public:
    SyncRecorder() { before_ = platform::SetDiskSync(this); }
    ~SyncRecorder() override { platform::SetDiskSync(before_); }
    SyncRecorder(const SyncRecorder&) = delete;
    SyncRecorder& operator=(const SyncRecorder&) = delete;

    bool SyncFile(int fd, const std::string& path) override {
        events.push_back("file " + Name(path));
        return DiskSync::SyncFile(fd, path);
    }
    bool SyncFolder(const std::string& folder) override {
        events.push_back("folder " + folder);
        return DiskSync::SyncFolder(folder);
    }
    bool Rename(const std::string& from, const std::string& to) override {
        events.push_back("rename " + Name(from) + " -> " + Name(to));
        return DiskSync::Rename(from, to);
    }

    // The temporary names replaced by "TEMP", so that a test can write the sequence out.
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        for (std::string e : events) {
            for (auto at = e.find(".luma-"); at != std::string::npos; at = e.find(".luma-")) {
                auto end = e.find(".tmp", at);
                e.replace(at, end + 4 - at, "TEMP");
            }
            out.push_back(e);
        }
        return out;
    }

    std::vector<std::string> events;

private:
    static std::string Name(const std::string& path) {
        auto slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    platform::DiskSync* before_ = nullptr;
};

}  // namespace testutil
