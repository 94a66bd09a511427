// A small RAII layer over SQLite's C API: a database connection, a prepared statement and a
// transaction. Every failure is an SqliteError carrying SQLite's own message, so the caller
// can turn it into one warning; nothing here knows what the tables hold.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrawl {

class SqliteError : public std::runtime_error {
public:
  SqliteError(int code, const std::string &message) : std::runtime_error(message), code_(code) {}
  // SQLite's primary result code (SQLITE_BUSY, SQLITE_CORRUPT, SQLITE_READONLY, ...).
  int code() const { return code_; }

private:
  int code_;
};

class SqliteDatabase {
public:
  // Opens (creating when missing) the database file; busyMs is how long a statement waits for
  // another connection's lock before it fails with SQLITE_BUSY.
  SqliteDatabase(const std::string &fileName, int busyMs);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase &) = delete;
  SqliteDatabase &operator=(const SqliteDatabase &) = delete;

  // Runs statements that give no rows (or whose rows do not matter).
  void Exec(const std::string &sql);
  // The first column of the first row of a statement, as an integer (0 without rows).
  int64_t QueryInt(const std::string &sql);
  bool InTransaction() const;
  sqlite3 *handle() const { return db_; }
  [[noreturn]] void Throw(int code) const;

private:
  sqlite3 *db_ = nullptr;
};

class SqliteStatement {
public:
  SqliteStatement(SqliteDatabase &db, const std::string &sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement &) = delete;
  SqliteStatement &operator=(const SqliteStatement &) = delete;

  // Parameters count from 1, as in the SQL text (?1, ?2, ...).
  SqliteStatement &Bind(int index, const std::string &text);
  SqliteStatement &Bind(int index, int64_t value);
  SqliteStatement &BindNull(int index);
  // True while a row is there to read; false once the statement is done.
  bool Step();
  // Runs a statement that gives no rows, then makes it ready for the next use.
  void Run();
  // Makes the statement ready for the next use, its bindings cleared.
  void Reset();

  // Columns count from 0.
  std::string Text(int column) const;
  int64_t Int(int column) const;
  bool IsNull(int column) const;

private:
  SqliteDatabase &db_;
  sqlite3_stmt *statement_ = nullptr;
};

// BEGIN IMMEDIATE on making, ROLLBACK on destruction unless committed.
class SqliteTransaction {
public:
  explicit SqliteTransaction(SqliteDatabase &db);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction &) = delete;
  SqliteTransaction &operator=(const SqliteTransaction &) = delete;
  void Commit();

private:
  SqliteDatabase &db_;
  bool open_ = true;
};

} // namespace kestrawl
