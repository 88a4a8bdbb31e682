#pragma once
// The measurement archive: one SQLite file that records every meter file added to it (by an
// upload as it lands, or by hand), with its content hash, kind, meter and site and the measured
// values of its transponders, channels or bands. The user's files are only read, never changed
// or moved.
//
// Several programs may use one archive at once (the viewer records uploads while the command
// line lists or adds): the file runs in WAL mode, waits for another writer's lock, and adds each
// file in one transaction, so a file is either wholly recorded or not at all.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/measured_file.h"
#include "archive/sqlite_db.h"

namespace archive {

// The schema this program writes; older archives are migrated on opening.
inline constexpr int kSchemaVersion = 2;

struct MeterIdentity {
    std::string model, serial, version;
};

struct Entry {
    std::int64_t id = 0;
    std::string sha256, path, kind, extension;
    std::int64_t size = 0;
    std::string site, model, serial, version;
    std::string measured;  // "YYYY-MM-DD HH:MM:SS", from the file or its modification time
    std::string added;     // when it was recorded
    std::string source;    // "upload" or "added"
    int rows = 0;
};

struct ListFilter {
    std::optional<std::string> site, kind, serial;
    std::optional<std::string> since, until;  // "YYYY-MM-DD", both days included
};

struct SiteSummary {
    std::string site;
    int count = 0;
    std::string first, last;
};

enum class AddStatus { Added, Known, Refused, Failed };

struct AddResult {
    AddStatus status = AddStatus::Failed;
    std::int64_t id = 0;  // the new entry, or the one holding the same content
    std::string message;  // why it was refused or failed, in users' words
    std::string path;
};

struct AddOptions {
    std::string site;        // overrides the file's "Location" when not empty
    MeterIdentity identity;  // the connection's meter for an upload; empty for a hand-added file
    bool upload = false;
};

struct CheckProblem {
    std::int64_t id = 0;
    std::string what;  // "missing" or "changed"
    std::string path;
};

class MeasurementArchive {
public:
    using Clock = std::function<std::time_t()>;

    explicit MeasurementArchive(Clock clock = nullptr);

    // Opens or creates the archive file (and its folder), migrating an older schema. False with
    // Error() set for a file that is no archive, one of a newer program, or one that cannot be
    // opened.
    bool Open(const std::string& path);
    const std::string& Error() const { return error_; }
    int SchemaVersion();

    // One file. A file whose content is already archived is Known and changes nothing; a
    // foreign or damaged file is Refused and changes nothing.
    AddResult Add(const std::string& path, const AddOptions& options = {});
    // Files and folders (folders recursively; their foreign files are passed over quietly and
    // counted in *skipped).
    std::vector<AddResult> AddPaths(const std::vector<std::string>& paths, const AddOptions& options,
                                    int* skipped = nullptr,
                                    const std::function<void(const AddResult&)>& each = nullptr);

    std::vector<Entry> List(const ListFilter& filter);
    std::optional<Entry> Get(std::int64_t id);
    std::vector<Measurement> Measurements(std::int64_t id);
    std::vector<SiteSummary> Sites();
    // The two latest entries with measured values of a site, older first; fewer when it has fewer.
    std::vector<Entry> LastTwo(const std::string& site);
    std::vector<CheckProblem> Check(int* checked = nullptr);

private:
    bool Migrate();
    AddResult AddOne(const std::string& path, const AddOptions& options);
    std::string Now() const;

    SqliteDb db_;
    Clock clock_;
    std::string error_;
};

// $XDG_DATA_HOME/lumatrace/archive.sqlite, or ~/.local/share/lumatrace/archive.sqlite.
std::string DefaultArchivePath();

}  // namespace archive
