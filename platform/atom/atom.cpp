// Global atoms in <root>/atoms.db, so that every process of the machine
// shares them: a table of (atom, name, reference count), one transaction per
// call.
#include <platform/atom.h>
#include <platform/error.h>
#include <platform/machine.h>

#include "core/last_error.h"
#include "registry/sqlite_statement.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace trsm::platform {
namespace {

// Longest string name accepted: a 255-character name is stored, a 256-character one is refused.
constexpr size_t kMaxAtomNameLength = 255;
// Another process holding the write lock makes SQLite calls wait up to 10 seconds before returning
// busy.
constexpr int kBusyTimeoutMs = 10000;
// String atoms get ids in [kFirstStringAtom, kLastStringAtom]. Integer atoms lie below this range
// and are never stored.
constexpr int64_t kFirstStringAtom = 0xC000;
constexpr int64_t kLastStringAtom = 0xFFFF;

// One SQLite connection per machine root. usable_ stays false when the open or the schema setup
// fails, and every caller checks it before using db().
class AtomTable {
 public:
  explicit AtomTable(std::string root) : root_(std::move(root)) {
    std::error_code error;
    // The error is ignored. A folder that cannot be created shows up as a failed open below.
    std::filesystem::create_directories(root_, error);
    sqlite3* raw = nullptr;
    int status = sqlite3_open_v2((root_ + "/atoms.db").c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Wrapped even when the open failed, since sqlite3_open_v2 can still hand back a connection
    // handle.
    db_ = SqliteConnection(raw);
    if (status != SQLITE_OK) return;
    sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
    // WAL lets readers in other processes go on while one process writes. NOCASE on the unique
    // name makes "Port" and "PORT" the same atom.
    usable_ = db_.Execute("PRAGMA journal_mode = WAL") == SQLITE_OK &&
              db_.Execute("CREATE TABLE IF NOT EXISTS atom(id INTEGER PRIMARY KEY, "
                          "name TEXT NOT NULL UNIQUE COLLATE NOCASE, refs INTEGER NOT NULL)") == SQLITE_OK;
  }

  const std::string& root() const { return root_; }
  std::mutex& mutex() { return mutex_; }
  bool usable() const { return usable_; }
  sqlite3* db() const { return db_.get(); }

 private:
  std::string root_;
  std::mutex mutex_;
  SqliteConnection db_;
  bool usable_ = false;
};

// Keeps one table per machine root. When MachineRoot() changes, a new table is opened and the old
// one is moved to `retired` rather than destroyed, so a reference returned earlier stays valid.
// The statics are allocated with new and never deleted, so they outlive static destruction at
// exit.
AtomTable& CurrentTable() {
  static std::mutex* guard = new std::mutex;
  static std::unique_ptr<AtomTable>* table = new std::unique_ptr<AtomTable>;
  static std::vector<std::unique_ptr<AtomTable>>* retired = new std::vector<std::unique_ptr<AtomTable>>;
  std::lock_guard lock(*guard);
  std::string root = MachineRoot();
  if (!*table || (*table)->root() != root) {
    if (*table) retired->push_back(std::move(*table));
    *table = std::make_unique<AtomTable>(root);
  }
  return **table;
}

// "#123" names the integer atom 123; answers 0 for any other text.
ATOM IntegerAtom(LPCSTR name) {
  // A pointer value below 0x10000 carries the atom number itself and is returned as is, without
  // reading memory.
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  // A digit must follow '#' directly, because strtoul would otherwise accept a leading space or
  // sign. "#", "# 5" and "#-1" all give 0.
  if (name[0] != '#' || name[1] < '0' || name[1] > '9') return 0;
  char* end = nullptr;
  unsigned long value = std::strtoul(name + 1, &end, 10);
  // Trailing text, 0 and values of MAXINTATOM or more are refused: "#12a" stops at 'a' and gives
  // 0, and "#49152" is MAXINTATOM and gives 0.
  if (*end != '\0' || value == 0 || value >= MAXINTATOM) return 0;
  return static_cast<ATOM>(value);
}

// BEGIN IMMEDIATE takes the write lock at once, so no other process can add the same name between
// the lookup and the insert. Unless Commit was called, the destructor rolls back, so each early
// return undoes partial changes.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) { ok_ = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK; }
  ~Transaction() {
    if (ok_ && !committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool ok() const { return ok_; }
  bool Commit() {
    committed_ = true;
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }

 private:
  sqlite3* db_;
  bool ok_ = false;
  bool committed_ = false;
};

// The match is case-insensitive through the column's collation. A result of 0 means absent, since
// stored ids start at kFirstStringAtom.
int64_t FindId(sqlite3* db, std::string_view name) {
  SqliteStatement find(db, "SELECT id FROM atom WHERE name = ?1");
  find.Bind(1, name);
  return find.Step() == SQLITE_ROW ? find.Int(0) : 0;
}

// The smallest free string atom, or 0 when all are taken.
int64_t FreeId(sqlite3* db) {
  SqliteStatement first(db, "SELECT 1 FROM atom WHERE id = ?1");
  first.Bind(1, kFirstStringAtom);
  if (first.Step() != SQLITE_ROW) return kFirstStringAtom;
  SqliteStatement gap(db,
                      "SELECT a.id + 1 FROM atom a WHERE a.id + 1 <= ?1 AND "
                      "NOT EXISTS (SELECT 1 FROM atom b WHERE b.id = a.id + 1) ORDER BY a.id LIMIT 1");
  gap.Bind(1, kLastStringAtom);
  return gap.Step() == SQLITE_ROW ? gap.Int(0) : 0;
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" ATOM WINAPI GlobalAddAtomA(LPCSTR name) {
  if (!name) return FailWith(ERROR_INVALID_PARAMETER, ATOM{0});
  // Integer atoms are answered from the number alone and never touch the database.
  if (reinterpret_cast<uintptr_t>(name) < 0x10000 || name[0] == '#') {
    ATOM atom = IntegerAtom(name);
    return atom ? atom : FailWith(ERROR_INVALID_PARAMETER, ATOM{0});
  }
  size_t length = std::strlen(name);
  if (length == 0 || length > kMaxAtomNameLength) return FailWith(ERROR_INVALID_PARAMETER, ATOM{0});
  AtomTable& table = CurrentTable();
  // The mutex serialises this process's threads on the connection, which was opened NOMUTEX. The
  // transaction serialises processes.
  std::lock_guard lock(table.mutex());
  if (!table.usable()) return FailWith(ERROR_NOT_ENOUGH_MEMORY, ATOM{0});
  Transaction transaction(table.db());
  if (!transaction.ok()) return FailWith(ERROR_BUSY, ATOM{0});
  int64_t id = FindId(table.db(), name);
  // An existing name keeps its id and gains one reference. A new name takes the smallest free id
  // with one reference.
  if (id) {
    SqliteStatement bump(table.db(), "UPDATE atom SET refs = refs + 1 WHERE id = ?1");
    bump.Bind(1, id);
    if (bump.Step() != SQLITE_DONE) return FailWith(ERROR_BUSY, ATOM{0});
  } else {
    id = FreeId(table.db());
    if (!id) return FailWith(ERROR_NOT_ENOUGH_MEMORY, ATOM{0});
    SqliteStatement insert(table.db(), "INSERT INTO atom(id, name, refs) VALUES(?1, ?2, 1)");
    // The name is stored in the case first given; later additions in another case reuse that row.
    insert.Bind(1, id).Bind(2, std::string_view(name, length));
    if (insert.Step() != SQLITE_DONE) return FailWith(ERROR_BUSY, ATOM{0});
  }
  if (!transaction.Commit()) return FailWith(ERROR_BUSY, ATOM{0});
  // Success sets the last error to ERROR_SUCCESS explicitly.
  SetLastError(ERROR_SUCCESS);
  return static_cast<ATOM>(id);
}

extern "C" ATOM WINAPI GlobalFindAtomA(LPCSTR name) {
  if (!name) return FailWith(ERROR_INVALID_PARAMETER, ATOM{0});
  if (reinterpret_cast<uintptr_t>(name) < 0x10000 || name[0] == '#') {
    ATOM atom = IntegerAtom(name);
    return atom ? atom : FailWith(ERROR_FILE_NOT_FOUND, ATOM{0});
  }
  AtomTable& table = CurrentTable();
  std::lock_guard lock(table.mutex());
  // A single read needs no transaction. An unusable table reports every name as not found.
  int64_t id = table.usable() ? FindId(table.db(), name) : 0;
  return id ? static_cast<ATOM>(id) : FailWith(ERROR_FILE_NOT_FOUND, ATOM{0});
}

extern "C" UINT WINAPI GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return FailWith(ERROR_INVALID_PARAMETER, 0u);
  std::string name;
  if (atom == 0) return FailWith(ERROR_INVALID_HANDLE, 0u);
  // Integer atoms are named "#n"; for example, atom 5 gives "#5".
  if (atom < MAXINTATOM) {
    name = "#" + std::to_string(atom);
  } else {
    AtomTable& table = CurrentTable();
    std::lock_guard lock(table.mutex());
    if (!table.usable()) return FailWith(ERROR_INVALID_HANDLE, 0u);
    SqliteStatement query(table.db(), "SELECT name FROM atom WHERE id = ?1");
    query.Bind(1, static_cast<int64_t>(atom));
    if (query.Step() != SQLITE_ROW) return FailWith(ERROR_INVALID_HANDLE, 0u);
    name = query.Text(0);
  }
  // At most size - 1 characters are copied, leaving room for the terminator. "Printer" with size 4
  // gives "Pri" and returns 3.
  size_t copied = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), copied);
  buffer[copied] = '\0';
  SetLastError(ERROR_SUCCESS);
  return static_cast<UINT>(copied);
}

extern "C" ATOM WINAPI GlobalDeleteAtom(ATOM atom) {
  // Deleting an integer atom succeeds at once with 0 and leaves the last error as it was. Atom 0
  // falls through and fails, since no row has id 0.
  if (atom != 0 && atom < MAXINTATOM) return 0;
  AtomTable& table = CurrentTable();
  std::lock_guard lock(table.mutex());
  if (!table.usable()) return FailWith(ERROR_INVALID_HANDLE, atom);
  Transaction transaction(table.db());
  if (!transaction.ok()) return FailWith(ERROR_BUSY, atom);
  SqliteStatement drop(table.db(), "UPDATE atom SET refs = refs - 1 WHERE id = ?1");
  drop.Bind(1, static_cast<int64_t>(atom));
  // No changed row means no such atom. Failures return the atom itself; success returns 0.
  if (drop.Step() != SQLITE_DONE || sqlite3_changes(table.db()) == 0) return FailWith(ERROR_INVALID_HANDLE, atom);
  // The row goes only when its count reaches zero: a name added twice must be deleted twice.
  SqliteStatement purge(table.db(), "DELETE FROM atom WHERE id = ?1 AND refs <= 0");
  purge.Bind(1, static_cast<int64_t>(atom));
  if (purge.Step() != SQLITE_DONE || !transaction.Commit()) return FailWith(ERROR_BUSY, atom);
  SetLastError(ERROR_SUCCESS);
  return 0;
}
