#pragma once
// One SQLite connection and its prepared statements, the only place that sees SQLite's C API.
//
// Values always travel as bound parameters: no text from a file, a meter or the command line is
// ever put into SQL. Errors are results, not exceptions; the last message stays readable.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace archive {

class SqliteDb;

class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(Statement&& o) noexcept;
    Statement& operator=(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Valid() const { return stmt_ != nullptr; }
    // Parameters count from 1, as in SQL's "?1".
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
    Statement& Bind(int index, double value);
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    Statement& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
    // An empty optional binds NULL.
    Statement& Bind(int index, std::optional<double> value);
    Statement& Bind(int index, std::optional<std::int64_t> value);
    Statement& BindNull(int index);

    // True while a row is ready; false at the end or on an error (see Failed()).
    bool Step();
    bool Failed() const { return failed_; }
    // Runs to the end; true when no error came.
    bool Run();
    void Reset();

    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    double Real(int column) const;
    std::optional<double> OptReal(int column) const;
    std::optional<std::int64_t> OptInt(int column) const;
    std::string Text(int column) const;

private:
    friend class SqliteDb;
    Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3* db_ = nullptr;
    bool failed_ = false;
};

class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens (creating when `create`) the database file; false with Error() set.
    bool Open(const std::string& path, bool create);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    // Runs fixed SQL text of this program (several statements allowed). Never pass it values.
    bool Exec(const char* sql);
    Statement Prepare(const char* sql);
    // How long a statement waits for another connection's lock before it gives up.
    void SetBusyTimeout(int milliseconds);
    std::int64_t LastInsertId() const;
    int Changes() const;

    // A write transaction taken at once (BEGIN IMMEDIATE), so two writers queue at the start
    // instead of failing half-way.
    bool BeginWrite() { return Exec("BEGIN IMMEDIATE"); }
    bool Commit() { return Exec("COMMIT"); }
    void Rollback();

    const std::string& Error() const { return error_; }

private:
    void TakeError(const char* what);
    sqlite3* db_ = nullptr;
    std::string error_;
};

}  // namespace archive
