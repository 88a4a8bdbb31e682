/*
 * Keeps an SQLite archive of meter files. Open creates the folder, opens the database and runs
 * Migrate, which checks the application id and user_version before writing anything and applies
 * the numbered schema steps in one write transaction. Add hashes a file's bytes, reports
 * duplicates by SHA-256, parses the file with ReadMeasuredFile and inserts its files row and
 * measurement rows in a single transaction; AddPaths walks folders and feeds Add. List, Get,
 * LastTwo, Measurements and Sites read back, the entry queries through kEntryColumns and
 * EntryFrom, and Check rehashes the stored paths.
 */
#include "archive/measurement_archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/app_folders.h"
#include "platform/sha256.h"

namespace fs = std::filesystem;

namespace archive {
namespace {

// Marks the file as ours, so that a foreign database is never taken for an archive and changed.
constexpr int kApplicationId = 0x4C554D41;  // "LUMA"

// A meter file is a few hundred kilobytes at most; anything far larger is no meter file and is
// not read into memory.
constexpr std::uintmax_t kLargestFile = 64u << 20;

// Migration i brings schema version i to i + 1. Released steps are never edited: a new schema is
// a new step at the end.
const char* const kMigrations[kSchemaVersion] = {
    // 0 -> 1: the first release.
    "CREATE TABLE files("
    " id INTEGER PRIMARY KEY,"
    " sha256 TEXT NOT NULL UNIQUE,"
    " path TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " extension TEXT NOT NULL,"
    " size INTEGER NOT NULL,"
    " site TEXT NOT NULL DEFAULT '',"
    " model TEXT NOT NULL DEFAULT '',"
    " serial TEXT NOT NULL DEFAULT '',"
    " version TEXT NOT NULL DEFAULT '',"
    " added TEXT NOT NULL,"
    " source TEXT NOT NULL);"
    "CREATE INDEX files_site ON files(site);"
    "CREATE TABLE measurements("
    " file_id INTEGER NOT NULL REFERENCES files(id),"
    " seq INTEGER NOT NULL,"
    " key TEXT NOT NULL,"
    " orbit REAL, tran TEXT NOT NULL, freq REAL, polar TEXT NOT NULL,"
    " level REAL, cn REAL, ebno REAL, esno REAL, mer REAL,"
    " lock INTEGER, grade TEXT NOT NULL, margin REAL, pass INTEGER,"
    " PRIMARY KEY(file_id, seq)) WITHOUT ROWID;",
    // 1 -> 2: when a file was measured (its own date, else its modification time), by which
    // lists, sites and comparisons are ordered; entries of version 1 take the time they were added.
    "ALTER TABLE files ADD COLUMN measured TEXT NOT NULL DEFAULT '';"
    "UPDATE files SET measured = added;"
    "CREATE INDEX files_site_measured ON files(site, measured);"
    "CREATE INDEX files_serial ON files(serial);",
};

// Column 13 counts the file's measurement rows; EntryFrom reads the columns by these positions, so
// the two must change together, and the alias "f" is what the appended clauses refer to.
const char* kEntryColumns =
    "SELECT f.id, f.sha256, f.path, f.kind, f.extension, f.size, f.site, f.model, f.serial, f.version,"
    " f.measured, f.added, f.source, (SELECT count(*) FROM measurements m WHERE m.file_id = f.id) FROM files "
    "f ";

Entry EntryFrom(const Statement& s) {
    Entry e;
    e.id = s.Int(0);
    e.sha256 = s.Text(1);
    e.path = s.Text(2);
    e.kind = s.Text(3);
    e.extension = s.Text(4);
    e.size = s.Int(5);
    e.site = s.Text(6);
    e.model = s.Text(7);
    e.serial = s.Text(8);
    e.version = s.Text(9);
    e.measured = s.Text(10);
    e.added = s.Text(11);
    e.source = s.Text(12);
    e.rows = static_cast<int>(s.Int(13));
    return e;
}

// Local time in the same "YYYY-MM-DD HH:MM:SS" form as measured dates, so added and modification
// times sort with them as text.
std::string LocalText(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &tm);
    return out;
}

// Reads the whole file in binary mode; only a hard stream error counts as failure, reaching the
// end does not.
bool ReadBytes(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

std::string DefaultArchivePath() {
    // XDG_DATA_HOME counts only when it is an absolute path; otherwise HOME plus ".local/share" is
    // used, and with neither the result is empty.
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/')
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.local/share";
    else
        return "";
    return platform::JoinPath(platform::JoinPath(base, "lumatrace"), "archive.sqlite");
}

MeasurementArchive::MeasurementArchive(Clock clock) : clock_(std::move(clock)) {}

std::string MeasurementArchive::Now() const {
    // The clock given to the constructor, when there is one, replaces the system time for the
    // added column.
    return LocalText(clock_ ? clock_() : std::time(nullptr));
}

bool MeasurementArchive::Open(const std::string& path) {
    error_.clear();
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    // Missing parent folders are created first; an existing folder or a bare file name needs
    // nothing.
    if (!parent.empty() && !fs::exists(parent, ec) && !platform::MakeFolders(parent.string())) {
        error_ = "cannot create the folder " + parent.string();
        return false;
    }
    if (!db_.Open(path, true)) {
        error_ = db_.Error();
        return false;
    }
    // Two programs sharing the archive wait on each other's lock instead of failing at once.
    db_.SetBusyTimeout(10000);
    // A refused or failed migration closes the database again, so AddOne then reports it as not
    // open.
    if (!Migrate()) {
        db_.Close();
        return false;
    }
    return true;
}

int MeasurementArchive::SchemaVersion() {
    Statement s = db_.Prepare("PRAGMA user_version");
    return s.Step() ? static_cast<int>(s.Int(0)) : -1;
}

bool MeasurementArchive::Migrate() {
    // Read before anything is written: a foreign or damaged file is refused unchanged.
    const char* kState =
        "SELECT (SELECT user_version FROM pragma_user_version),"
        " (SELECT application_id FROM pragma_application_id), (SELECT count(*) FROM sqlite_master)";
    int version = 0;
    auto readState = [&](std::string* why) {
        Statement q = db_.Prepare(kState);
        if (!q.Step()) {
            *why = "not a measurement archive (" + db_.Error() + ")";
            return false;
        }
        version = static_cast<int>(q.Int(0));
        const std::int64_t app = q.Int(1), objects = q.Int(2);
        // An empty database (version 0, no objects) is taken as a new archive; any other file must
        // carry the application id, e.g. version 0 with a table and another id is refused.
        if ((version == 0 && objects > 0 && app != kApplicationId) ||
            (version > 0 && app != kApplicationId)) {
            *why = "not a measurement archive (it holds other data)";
            return false;
        }
        if (version > kSchemaVersion) {
            *why = "the archive was written by a newer version of the program (schema " +
                   std::to_string(version) + ", this program knows up to " + std::to_string(kSchemaVersion) +
                   ")";
            return false;
        }
        return true;
    };
    if (!readState(&error_)) return false;
    // These write to the file, which is why they come only after the checks above.
    if (!db_.Exec("PRAGMA journal_mode=WAL") || !db_.Exec("PRAGMA synchronous=NORMAL")) {
        error_ = db_.Error();
        return false;
    }
    // Already current: no write transaction is taken.
    if (version == kSchemaVersion) return true;
    // Taken at once, so that two programs opening a new archive together migrate it once.
    if (!db_.BeginWrite()) {
        error_ = db_.Error();
        return false;
    }
    auto fail = [this](std::string why) {
        error_ = std::move(why);
        db_.Rollback();
        return false;
    };
    std::string why;
    // Read again inside the write transaction, since another program may have migrated between the
    // first read and BeginWrite; the loop starts from that version, e.g. a version 1 archive runs
    // only step 1.
    if (!readState(&why)) return fail(why);
    for (int v = version; v < kSchemaVersion; ++v)
        if (!db_.Exec(kMigrations[v])) return fail("cannot update the archive: " + db_.Error());
    if (version < kSchemaVersion) {
        // PRAGMA takes no parameters; both numbers are this program's own constants.
        std::string pragma = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                             "; PRAGMA user_version=" + std::to_string(kSchemaVersion);
        if (!db_.Exec(pragma.c_str())) return fail(db_.Error());
    }
    if (!db_.Commit()) return fail(db_.Error());
    return true;
}

AddResult MeasurementArchive::Add(const std::string& path, const AddOptions& options) {
    // The result names the path as the caller gave it, not the absolute path stored in the
    // archive.
    AddResult r = AddOne(path, options);
    r.path = path;
    return r;
}

AddResult MeasurementArchive::AddOne(const std::string& path, const AddOptions& options) {
    AddResult r;
    if (!db_.IsOpen()) {
        r.message = "the archive is not open";
        return r;
    }
    std::error_code ec;
    // The absolute, normalized path is the one stored, and its file name is what ReadMeasuredFile
    // judges the kind by.
    const fs::path abs = fs::absolute(path, ec).lexically_normal();
    struct stat st {};
    // Directories, devices and missing paths are refused before anything is read.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        r.status = AddStatus::Refused;
        r.message = "not a readable file";
        return r;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > kLargestFile) {
        r.status = AddStatus::Refused;
        r.message = "too large to be a meter file";
        return r;
    }
    std::string bytes;
    if (!ReadBytes(path, &bytes)) {
        r.status = AddStatus::Refused;
        r.message = "cannot be read";
        return r;
    }
    // Duplicates are found by content: the same bytes under another name or path are reported
    // Known with the existing id, without parsing.
    const std::string hash = platform::Sha256Hex(bytes);
    {
        Statement known = db_.Prepare("SELECT id FROM files WHERE sha256 = ?1");
        known.Bind(1, hash);
        if (known.Step()) {
            r.status = AddStatus::Known;
            r.id = known.Int(0);
            return r;
        }
    }
    ReadResult read = ReadMeasuredFile(abs.filename().string(), bytes);
    if (read.outcome != ReadOutcome::Ok) {
        r.status = AddStatus::Refused;
        // Foreign keeps the reader's reason as it is; damaged files get "damaged: " in front of
        // it.
        r.message = read.outcome == ReadOutcome::Foreign ? read.reason : "damaged: " + read.reason;
        return r;
    }
    MeasuredFile& f = read.file;
    const std::string site = options.site.empty() ? f.site : options.site;
    // The connection's identity is the meter that made the file; a file added by hand names its
    // meter itself, when it does.
    const bool useConnection = options.upload || !options.identity.model.empty();
    // An upload or a given model takes the whole identity from the options; otherwise model,
    // serial and version all come from the file.
    MeterIdentity id = useConnection ? options.identity : MeterIdentity{f.model, f.serial, f.version};
    // The meter pads its identity fields with blanks.
    for (std::string* s : {&id.model, &id.serial, &id.version}) {
        // Trims blanks at both ends, e.g. "  M10  " gives "M10"; an all-blank field becomes empty.
        s->erase(0, std::min(s->find_first_not_of(' '), s->size()));
        s->erase(s->find_last_not_of(' ') + 1);
    }
    // Without a date in the file, its modification time is used, in the same text form.
    const std::string measured = f.measured.empty() ? LocalText(st.st_mtime) : f.measured;

    // Everything up to Commit is one write transaction, so a file is stored with all its rows or
    // not at all.
    if (!db_.BeginWrite()) {
        r.message = db_.Error();
        return r;
    }
    // Records the database error and rolls back; every failure after BeginWrite must end through
    // it or Rollback so no transaction stays open.
    auto fail = [this, &r]() {
        r.status = AddStatus::Failed;
        r.message = db_.Error();
        db_.Rollback();
        return r;
    };
    {
        // Another program may have added the same bytes since the look above.
        Statement known = db_.Prepare("SELECT id FROM files WHERE sha256 = ?1");
        known.Bind(1, hash);
        if (known.Step()) {
            r.status = AddStatus::Known;
            r.id = known.Int(0);
            db_.Rollback();
            return r;
        }
        // A failed lookup is a database error, not a sign of a new file.
        if (known.Failed()) return fail();
    }
    Statement ins = db_.Prepare(
        "INSERT INTO files(sha256, path, kind, extension, size, site, model, serial, version, added, source,"
        " measured) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    ins.Bind(1, hash)
        .Bind(2, abs.string())
        .Bind(3, f.kind)
        .Bind(4, f.extension)
        .Bind(5, static_cast<std::int64_t>(bytes.size()))
        .Bind(6, site)
        .Bind(7, id.model)
        .Bind(8, id.serial)
        .Bind(9, id.version)
        .Bind(10, Now())
        .Bind(11, options.upload ? "upload" : "added")
        .Bind(12, measured);
    if (!ins.Run()) return fail();
    // The new files row's id, which every measurement row below refers to.
    const std::int64_t fileId = db_.LastInsertId();
    Statement row = db_.Prepare(
        "INSERT INTO measurements(file_id, seq, key, orbit, tran, freq, polar, level, cn, ebno, esno, mer, "
        "lock,"
        " grade, margin, pass) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
        "?16)");
    for (size_t i = 0; i < f.rows.size(); ++i) {
        const Measurement& m = f.rows[i];
        // One prepared statement is reset for each row; seq keeps the file's row order, by which
        // Measurements reads the rows back.
        row.Reset();
        row.Bind(1, fileId)
            .Bind(2, static_cast<std::int64_t>(i))
            .Bind(3, m.key)
            .Bind(4, m.orbit)
            .Bind(5, m.tran)
            .Bind(6, m.freq)
            .Bind(7, m.polar)
            .Bind(8, m.level)
            .Bind(9, m.cn)
            .Bind(10, m.ebno)
            .Bind(11, m.esno)
            .Bind(12, m.mer)
            .Bind(13, m.lock)
            .Bind(14, m.grade)
            .Bind(15, m.margin)
            .Bind(16, m.pass);
        if (!row.Run()) return fail();
    }
    if (!db_.Commit()) return fail();
    r.status = AddStatus::Added;
    r.id = fileId;
    return r;
}

// Paths that are not folders go to Add as given, whatever their extension; files inside folders
// are first judged by name, and foreign ones are only counted in skipped. each is called after
// every Add, in order.
std::vector<AddResult> MeasurementArchive::AddPaths(const std::vector<std::string>& paths,
                                                    const AddOptions& options, int* skipped,
                                                    const std::function<void(const AddResult&)>& each) {
    std::vector<AddResult> out;
    int passed = 0;
    auto one = [&](const std::string& p) {
        out.push_back(Add(p, options));
        if (each) each(out.back());
    };
    for (const std::string& p : paths) {
        std::error_code ec;
        if (!fs::is_directory(p, ec)) {
            one(p);
            continue;
        }
        // Sorted, so that a folder is added in the same order every time.
        std::vector<std::string> files;
        for (fs::recursive_directory_iterator it(p, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec)) files.push_back(it->path().string());
        }
        std::sort(files.begin(), files.end());
        for (const std::string& f : files) {
            // Empty bytes suffice because ReadMeasuredFile decides Foreign from the name before
            // reading.
            if (ReadMeasuredFile(fs::path(f).filename().string(), {}).outcome == ReadOutcome::Foreign) {
                ++passed;
                continue;
            }
            one(f);
        }
    }
    // skipped counts only the foreign files found in folders; refused files appear in the results
    // instead.
    if (skipped) *skipped = passed;
    return out;
}

std::vector<Entry> MeasurementArchive::List(const ListFilter& filter) {
    // Only the conditions given go into the statement, so that a site's list is an index search
    // and not a pass over every file ("?1 IS NULL OR site = ?1" keeps SQLite from its index).
    // The text is made of this program's fragments alone; every value is bound.
    std::string where;
    std::vector<std::string> values;
    auto condition = [&](const std::optional<std::string>& value, const char* sql) {
        if (!value) return;
        values.push_back(*value);
        std::string clause = sql;
        const std::string n = "?" + std::to_string(values.size());
        // Each "?" becomes "?N" for this value's position and the search resumes past the inserted
        // text, e.g. kind as the second given value gives "(f.kind = ?2 OR f.extension =
        // lower(?2))", one value bound for both.
        for (size_t at = clause.find('?'); at != std::string::npos; at = clause.find('?', at + n.size()))
            clause.replace(at, 1, n);
        where += (where.empty() ? "WHERE " : " AND ") + clause;
    };
    condition(filter.site, "f.site = ?");
    // Kind matches either the archive's kind word or the file extension, the extension
    // case-insensitively.
    condition(filter.kind, "(f.kind = ? OR f.extension = lower(?))");
    condition(filter.serial, "f.serial = ?");
    condition(filter.since, "f.measured >= ?");
    // Appending 'z' makes until take in its whole day: a day D becomes "Dz", and every "D
    // HH:MM:SS" sorts below it because a space sorts below 'z'.
    condition(filter.until, "f.measured < ? || 'z'");
    // Ordered by measured time, with the id breaking ties, so files of one moment keep the order
    // they were added in.
    const std::string sql = std::string(kEntryColumns) + where + " ORDER BY f.measured, f.id";
    Statement s = db_.Prepare(sql.c_str());
    for (size_t i = 0; i < values.size(); ++i) s.Bind(static_cast<int>(i + 1), values[i]);
    std::vector<Entry> out;
    while (s.Step()) out.push_back(EntryFrom(s));
    return out;
}

std::optional<Entry> MeasurementArchive::Get(std::int64_t id) {
    std::string sql = std::string(kEntryColumns) + "WHERE f.id = ?1";
    Statement s = db_.Prepare(sql.c_str());
    s.Bind(1, id);
    // An unknown id gives no entry rather than an error.
    if (!s.Step()) return std::nullopt;
    return EntryFrom(s);
}

std::vector<Measurement> MeasurementArchive::Measurements(std::int64_t id) {
    Statement s = db_.Prepare(
        "SELECT key, orbit, tran, freq, polar, level, cn, ebno, esno, mer, lock, grade, margin, pass"
        " FROM measurements WHERE file_id = ?1 ORDER BY seq");
    s.Bind(1, id);
    std::vector<Measurement> out;
    while (s.Step()) {
        Measurement m;
        m.key = s.Text(0);
        m.orbit = s.OptReal(1);
        m.tran = s.Text(2);
        m.freq = s.OptReal(3);
        m.polar = s.Text(4);
        m.level = s.OptReal(5);
        m.cn = s.OptReal(6);
        m.ebno = s.OptReal(7);
        m.esno = s.OptReal(8);
        m.mer = s.OptReal(9);
        m.lock = s.OptInt(10);
        m.grade = s.Text(11);
        m.margin = s.OptReal(12);
        m.pass = s.OptInt(13);
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<SiteSummary> MeasurementArchive::Sites() {
    Statement s = db_.Prepare(
        "SELECT site, count(*), min(measured), max(measured) FROM files GROUP BY site ORDER BY site");
    std::vector<SiteSummary> out;
    while (s.Step()) out.push_back({s.Text(0), static_cast<int>(s.Int(1)), s.Text(2), s.Text(3)});
    return out;
}

std::vector<Entry> MeasurementArchive::LastTwo(const std::string& site) {
    std::vector<Entry> out;
    std::string sql = std::string(kEntryColumns) +
                      "WHERE f.site = ?1 AND EXISTS(SELECT 1 FROM measurements m WHERE m.file_id = f.id)"
                      " ORDER BY f.measured DESC, f.id DESC LIMIT 1";
    Statement last = db_.Prepare(sql.c_str());
    last.Bind(1, site);
    if (!last.Step()) return out;
    Entry latest = EntryFrom(last);
    // The one before it of the same kind: a channel scan is compared with a channel scan.
    sql = std::string(kEntryColumns) +
          "WHERE f.site = ?1 AND f.kind = ?2 AND (f.measured < ?3 OR (f.measured = ?3 AND f.id < ?4))"
          " AND EXISTS(SELECT 1 FROM measurements m WHERE m.file_id = f.id)"
          " ORDER BY f.measured DESC, f.id DESC LIMIT 1";
    Statement before = db_.Prepare(sql.c_str());
    before.Bind(1, site).Bind(2, latest.kind).Bind(3, latest.measured).Bind(4, latest.id);
    // Without an earlier file of the same kind only the latest is returned; otherwise the older
    // one comes first.
    if (before.Step()) out.push_back(EntryFrom(before));
    out.push_back(std::move(latest));
    return out;
}

std::vector<CheckProblem> MeasurementArchive::Check(int* checked) {
    std::vector<CheckProblem> out;
    Statement s = db_.Prepare("SELECT id, path, sha256 FROM files ORDER BY id");
    int n = 0;
    while (s.Step()) {
        ++n;
        const std::string path = s.Text(1);
        std::error_code ec;
        // A path that is gone or no longer a regular file is reported missing without hashing.
        if (!fs::is_regular_file(path, ec)) {
            out.push_back({s.Int(0), "missing", path});
            continue;
        }
        std::string hex;
        // A file that cannot be hashed is reported changed, like one whose hash differs.
        if (!platform::Sha256File(path, &hex) || hex != s.Text(2)) out.push_back({s.Int(0), "changed", path});
    }
    // checked counts every entry looked at, with problems or without.
    if (checked) *checked = n;
    return out;
}

}  // namespace archive
