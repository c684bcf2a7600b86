// Thin RAII wrappers over SQLite connections and statements.
#pragma once

#include "core/fault_injection.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trsm::platform {

class SqliteConnection {
 public:
  SqliteConnection() = default;
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  SqliteConnection(SqliteConnection&& other) noexcept : db_(other.db_), cache_(std::move(other.cache_)) {
    other.db_ = nullptr;
    other.cache_.clear();
  }
  SqliteConnection& operator=(SqliteConnection&& other) noexcept {
    if (this != &other) {
      Close();
      db_ = other.db_;
      cache_ = std::move(other.cache_);
      other.db_ = nullptr;
      other.cache_.clear();
    }
    return *this;
  }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  ~SqliteConnection() { Close(); }

  sqlite3* get() const { return db_; }
  int Execute(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

  // A prepared statement for `sql` kept for the connection's lifetime, so
  // that a statement run again and again is parsed once; null when it is in
  // use already (the caller then prepares its own) or cannot be prepared.
  sqlite3_stmt* Borrow(const char* sql) {
    Prepared& prepared = cache_[sql];
    if (prepared.busy) return nullptr;
    if (!prepared.statement &&
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared.statement, nullptr) != SQLITE_OK) {
      sqlite3_finalize(prepared.statement);
      prepared.statement = nullptr;
      return nullptr;
    }
    prepared.busy = true;
    return prepared.statement;
  }
  // Resets a borrowed statement and takes it back.
  void GiveBack(sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    cache_[sqlite3_sql(statement)].busy = false;
  }
  // Runs one statement without results through the cache.
  int ExecuteCached(const char* sql) {
    sqlite3_stmt* statement = Borrow(sql);
    if (!statement) return Execute(sql);
    int status = sqlite3_step(statement);
    GiveBack(statement);
    return status == SQLITE_DONE || status == SQLITE_ROW ? SQLITE_OK : status;
  }

 private:
  struct Prepared {
    sqlite3_stmt* statement = nullptr;
    bool busy = false;
  };

  void Close() {
    for (auto& [sql, prepared] : cache_) sqlite3_finalize(prepared.statement);
    cache_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Prepared> cache_;
};

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, const char* sql) { status_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  // Borrows the connection's prepared statement for `sql` when it is free.
  SqliteStatement(SqliteConnection& connection, const char* sql) : lender_(&connection) {
    statement_ = connection.Borrow(sql);
    if (statement_) return;
    lender_ = nullptr;
    status_ = sqlite3_prepare_v2(connection.get(), sql, -1, &statement_, nullptr);
  }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement() {
    if (lender_)
      lender_->GiveBack(statement_);
    else
      sqlite3_finalize(statement_);
  }

  // The status of preparing; SQLITE_OK when the statement can run.
  int status() const { return status_; }

  SqliteStatement& Bind(int index, int64_t value) {
    Check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  SqliteStatement& Bind(int index, std::string_view text) {
    Check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  SqliteStatement& BindBlob(int index, const void* data, size_t size) {
    // A zero-length blob must still be a blob, not NULL.
    Check(size ? sqlite3_bind_blob(statement_, index, data, static_cast<int>(size), SQLITE_TRANSIENT)
               : sqlite3_bind_zeroblob(statement_, index, 0));
    return *this;
  }

  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() {
    if (status_ != SQLITE_OK) return status_;
    if (auto fault = NextCallFault(FaultSeam::kRegistry)) return static_cast<int>(fault->error);
    return sqlite3_step(statement_);
  }

  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) const {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
  }
  std::vector<uint8_t> Blob(int column) const {
    auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
    int size = sqlite3_column_bytes(statement_, column);
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
  }

 private:
  void Check(int result) {
    if (status_ == SQLITE_OK && result != SQLITE_OK) status_ = result;
  }
  SqliteConnection* lender_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  int status_ = SQLITE_OK;
};

}  // namespace trsm::platform
