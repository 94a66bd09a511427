/*
 * Wraps SQLite's C API for the connection, statement and transaction types declared in the header.
 * SqliteDatabase owns the handle, and each SqliteStatement keeps a reference to its database and
 * is prepared on that handle, so a statement must be destroyed before its database.
 * SqliteTransaction runs BEGIN IMMEDIATE, then COMMIT or ROLLBACK, through Exec. Each failure
 * raised here is an SqliteError whose code is masked to its low byte, SQLite's primary result
 * code.
 */
#include "archive/sqlite.hpp"

#include <sqlite3.h>

namespace kestrawl {

SqliteDatabase::SqliteDatabase(const std::string &fileName, int busyMs) {
  // NOMUTEX leaves the connection unserialised by SQLite, so only one thread may use it at a time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int result = sqlite3_open_v2(fileName.c_str(), &db_, flags, nullptr);
  if (result != SQLITE_OK) {
    // A failed open can still hand back a handle carrying the message; the message is copied
    // before the handle is closed.
    const std::string message =
        db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(result & 0xff, message);
  }
  // The mask in Throw also reduces any extended code to its primary one, e.g. 517 & 0xff = 5,
  // SQLITE_BUSY.
  sqlite3_extended_result_codes(db_, 0);
  sqlite3_busy_timeout(db_, busyMs);
}

SqliteDatabase::~SqliteDatabase() {
  // Statements are finalised by their owners first; close_v2 copes with any left over.
  sqlite3_close_v2(db_);
}

void SqliteDatabase::Throw(int code) const {
  throw SqliteError(code & 0xff, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
}

void SqliteDatabase::Exec(const std::string &sql) {
  char *message = nullptr;
  const int result = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (result != SQLITE_OK) {
    // The text is copied before sqlite3_free releases the buffer.
    const std::string text = message != nullptr ? message : sqlite3_errstr(result);
    sqlite3_free(message);
    throw SqliteError(result & 0xff, text);
  }
}

int64_t SqliteDatabase::QueryInt(const std::string &sql) {
  SqliteStatement statement(*this, sql);
  return statement.Step() ? statement.Int(0) : 0;
}

bool SqliteDatabase::InTransaction() const {
  // Autocommit reads 0 only while a BEGIN is open, which is how the archive tells a batch is under
  // way.
  return sqlite3_get_autocommit(db_) == 0;
}

SqliteStatement::SqliteStatement(SqliteDatabase &db, const std::string &sql) : db_(db) {
  const int result = sqlite3_prepare_v2(db.handle(), sql.c_str(), static_cast<int>(sql.size()),
                                        &statement_, nullptr);
  if (result != SQLITE_OK) db_.Throw(result);
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(statement_);
}

SqliteStatement &SqliteStatement::Bind(int index, const std::string &text) {
  const int result = sqlite3_bind_text(statement_, index, text.data(),
                                       static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (result != SQLITE_OK) db_.Throw(result);
  return *this;
}

SqliteStatement &SqliteStatement::Bind(int index, int64_t value) {
  const int result = sqlite3_bind_int64(statement_, index, value);
  if (result != SQLITE_OK) db_.Throw(result);
  return *this;
}

SqliteStatement &SqliteStatement::BindNull(int index) {
  const int result = sqlite3_bind_null(statement_, index);
  if (result != SQLITE_OK) db_.Throw(result);
  return *this;
}

bool SqliteStatement::Step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  // The reset comes before Throw; the bindings stay, so callers call Reset themselves when a step
  // fails.
  sqlite3_reset(statement_);
  db_.Throw(result);
}

void SqliteStatement::Run() {
  while (Step()) {
  }
  // Clearing the bindings after each run keeps values from one use out of the next.
  Reset();
}

void SqliteStatement::Reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::string SqliteStatement::Text(int column) const {
  const auto *text = sqlite3_column_text(statement_, column);
  // A NULL column reads as an empty string, the same as ''.
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char *>(text),
                     static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

int64_t SqliteStatement::Int(int column) const {
  return sqlite3_column_int64(statement_, column);
}

bool SqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

SqliteTransaction::SqliteTransaction(SqliteDatabase &db) : db_(db) {
  db_.Exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
  // Commit clears open_, so a committed transaction is left alone here.
  if (!open_) return;
  try {
    db_.Exec("ROLLBACK");
  } catch (...) {
    // Nothing to undo when the transaction never held anything.
  }
}

void SqliteTransaction::Commit() {
  db_.Exec("COMMIT");
  open_ = false;
}

} // namespace kestrawl
