/*
 * Wraps one SQLite connection and its prepared statements in calls that return results instead of
 * throwing. SqliteDb opens the file with extended result codes, runs fixed SQL through Exec and
 * hands out Statement objects from Prepare. Each Statement owns its sqlite3_stmt and finalizes it
 * when it is destroyed or assigned over. A statement that fails to prepare is still returned, with
 * a null handle: binds to it do nothing and its first Step marks it failed, so callers can chain
 * Bind calls and check once at the end.
 */
#include "archive/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

namespace archive {

// A moved-from or never-prepared Statement holds null, so the handle is finalized exactly once.
Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

// Exchanging the source handle for null leaves only this object responsible for finalizing it.
Statement::Statement(Statement&& o) noexcept
    : stmt_(std::exchange(o.stmt_, nullptr)), db_(o.db_), failed_(o.failed_) {}

// The self-check keeps a self-move from finalizing the handle it is about to keep.
Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = std::exchange(o.stmt_, nullptr);
        db_ = o.db_;
        failed_ = o.failed_;
    }
    return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::Bind(int index, double value) {
    if (stmt_) sqlite3_bind_double(stmt_, index, value);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may point at a temporary that is
    // gone before Step; passing the length means no terminator is needed.
    if (stmt_) sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::Bind(int index, std::optional<double> value) {
    return value ? Bind(index, *value) : BindNull(index);
}

Statement& Statement::Bind(int index, std::optional<std::int64_t> value) {
    return value ? Bind(index, *value) : BindNull(index);
}

Statement& Statement::BindNull(int index) {
    if (stmt_) sqlite3_bind_null(stmt_, index);
    return *this;
}

// A null handle fails on its first Step, which is how a failed Prepare surfaces to callers that
// only check Step or Run.
bool Statement::Step() {
    if (!stmt_) {
        failed_ = true;
        return false;
    }
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    // SQLITE_DONE is the clean end; any other code, such as SQLITE_BUSY once the busy timeout runs
    // out, sets failed_.
    failed_ = rc != SQLITE_DONE;
    return false;
}

// Rows a query returns are stepped over and dropped; the result is the flag the last Step left.
bool Statement::Run() {
    while (Step()) {
    }
    return !failed_;
}

// Clearing bindings and failed_ lets one prepared statement be reused with fresh values; the code
// sqlite3_reset returns is not looked at.
void Statement::Reset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    failed_ = false;
}

// The column readers do not check stmt_: they expect a valid statement on a row, that is, after
// Step returned true.
bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Statement::Real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::optional<double> Statement::OptReal(int column) const {
    if (IsNull(column)) return std::nullopt;
    return Real(column);
}

std::optional<std::int64_t> Statement::OptInt(int column) const {
    if (IsNull(column)) return std::nullopt;
    return Int(column);
}

// A NULL column gives a null pointer and so an empty string; the byte count is read after the text
// call and kept whole, so embedded NUL bytes survive.
std::string Statement::Text(int column) const {
    const unsigned char* t = sqlite3_column_text(stmt_, column);
    if (!t) return {};
    return std::string(reinterpret_cast<const char*>(t),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

SqliteDb::~SqliteDb() {
    Close();
}

// Any earlier connection is closed first; without `create` a missing file fails instead of being
// made.
bool SqliteDb::Open(const std::string& path, bool create) {
    Close();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may hand back a handle even on failure; its message is read before it is closed.
        error_ = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    sqlite3_extended_result_codes(db_, 1);
    return true;
}

void SqliteDb::Close() {
    // close_v2 lets statements still alive finalize later instead of making the close fail.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool SqliteDb::Exec(const char* sql) {
    if (!db_) {
        error_ = "the archive is not open";
        return false;
    }
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return true;
    error_ = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return false;
}

Statement SqliteDb::Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (!db_ || sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        TakeError("prepare");
        return Statement(nullptr, db_);
    }
    return Statement(stmt, db_);
}

void SqliteDb::SetBusyTimeout(int milliseconds) {
    if (db_) sqlite3_busy_timeout(db_, milliseconds);
}

std::int64_t SqliteDb::LastInsertId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int SqliteDb::Changes() const {
    return db_ ? sqlite3_changes(db_) : 0;
}

void SqliteDb::Rollback() {
    // Only rolls back when a transaction is open (autocommit off), so a call after a failed BEGIN
    // or a Commit does nothing.
    if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteDb::TakeError(const char* what) {
    error_ = std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "the archive is not open");
}

}  // namespace archive
