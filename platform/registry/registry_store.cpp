// The registry on SQLite: schema, opening rules and one transaction per call.
#include "registry/registry_store.h"

#include <platform/error.h>
#include <platform/machine.h>
#include <platform/registry.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace trsm::platform {
namespace {

// "TRSG": marks a database as a registry of ours.
constexpr int64_t kApplicationId = 0x54525347;
constexpr int kSchemaVersion = 1;
constexpr size_t kMaxKeyNameLength = 255;
constexpr int kBusyTimeoutMs = 10000;

constexpr const char* kSchema = R"sql(
CREATE TABLE reg_key(
  id INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  UNIQUE(parent, name));
CREATE TABLE reg_value(
  key INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, name));
INSERT INTO reg_key(id, parent, name) VALUES
  (1, 0, 'HKEY_CLASSES_ROOT'), (2, 0, 'HKEY_CURRENT_USER'), (3, 0, 'HKEY_LOCAL_MACHINE'),
  (4, 0, 'HKEY_USERS'), (7, 0, 'HKEY_DYN_DATA');
)sql";

// Extended result codes are on (see Open), so only the low byte is the primary code. For example,
// SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5 (SQLITE_BUSY), which falls to the default case.
LONG ErrorFromSqlite(int status) {
  switch (status & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return ERROR_SUCCESS;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return ERROR_REGISTRY_CORRUPT;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: return ERROR_CANTOPEN;
    case SQLITE_READONLY: return ERROR_CANTWRITE;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    default: return ERROR_REGISTRY_IO_FAILED;
  }
}

// A write of one call: committed, or rolled back when it is not.
class WriteTransaction {
 public:
  // The write transaction begins during construction, so callers must check status() before doing
  // anything that relies on the write lock.
  explicit WriteTransaction(RegistryStore& store) : store_(store), status_(store.BeginWrite()) {}
  // The destructor rolls back only a transaction that did begin and was never passed to Commit. A
  // failed begin has nothing to undo.
  ~WriteTransaction() {
    if (status_ == SQLITE_OK && !done_) store_.AbortWrite();
  }
  LONG status() const { return ErrorFromSqlite(status_); }
  LONG Commit() {
    // done_ is set before committing so the destructor never aborts a second time after Commit has
    // already aborted on failure.
    done_ = true;
    int status = store_.CommitWrite();
    // A commit that failed (busy, full) can leave the transaction open; the
    // next commit would then store what this one answered as refused.
    if (status != SQLITE_OK) store_.AbortWrite();
    return ErrorFromSqlite(status);
  }

 private:
  RegistryStore& store_;
  int status_;
  bool done_ = false;
};

// Maps the predefined root handle values to the rows seeded by kSchema. For example, 0x80000002
// gives row 3, the HKEY_LOCAL_MACHINE row. Any other value gives 0, which callers treat as "not a
// root". No key row has id 0, since 0 is only the parent of the roots.
int64_t RootRowOf(HKEY key) {
  auto value = reinterpret_cast<uintptr_t>(key);
  switch (value) {
    case 0x80000000u: return 1;
    case 0x80000001u: return 2;
    case 0x80000002u: return 3;
    case 0x80000003u: return 4;
    case 0x80000006u: return 7;
    default: return 0;
  }
}

}  // namespace

// Empty components are dropped. "A\\\\B\\" gives {"A", "B"}, and an empty path gives no parts and
// returns true. The length limit counts bytes, not characters.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& parts) {
  parts.clear();
  std::string current;
  for (char c : path) {
    if (c == '\\') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  for (const auto& part : parts)
    if (part.size() > kMaxKeyNameLength) return false;
  return true;
}

// A failed open is not thrown. It is kept in open_error_, and KeyOf retries it.
RegistryStore::RegistryStore(const std::string& root) : root_(root) { open_error_ = Open(); }

LONG RegistryStore::Open() {
  std::error_code error;
  // The error is ignored. A directory that cannot be made shows up later as a failure of
  // sqlite3_open_v2.
  std::filesystem::create_directories(root_, error);
  const std::string path = root_ + "/registry.db";
  struct stat info;
  // Something that exists but is not a regular file, such as a directory, is refused before SQLite
  // can touch it.
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return ERROR_CANTOPEN;

  sqlite3* raw = nullptr;
  int status = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                               nullptr);
  // The handle is stored even when the open failed, so that SqliteConnection closes whatever
  // SQLite allocated.
  db_ = SqliteConnection(raw);
  if (status != SQLITE_OK) return ErrorFromSqlite(status);
  // Lock waits retry for up to ten seconds before a call fails as busy.
  sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
  sqlite3_extended_result_codes(db_.get(), 1);

  // Everything is read before anything is written, so a file that is not a
  // registry of ours is reported and never changed.
  int64_t application_id = 0;
  if (LONG result = ReadApplicationId(application_id)) return result;
  // A new file has application id 0 and no tables, so it passes. A foreign database that has
  // tables but another id is rejected.
  if (application_id != kApplicationId && !IsEmptyDatabase()) return ERROR_REGISTRY_CORRUPT;
  // WAL is set before any schema exists, so the file is in WAL mode from its first transaction.
  // The result of the synchronous setting below is not checked.
  if (int s = db_.Execute("PRAGMA journal_mode = WAL"); s != SQLITE_OK) return ErrorFromSqlite(s);
  db_.Execute("PRAGMA synchronous = NORMAL");
  if (application_id == kApplicationId) return ERROR_SUCCESS;

  // Several processes may find a new file at once; the first one to get the
  // write lock makes the schema, the others then see it.
  WriteTransaction transaction(*this);
  if (LONG result = transaction.status()) return result;
  // The id is read again under the write lock, because another process may have created the schema
  // between the first read and now.
  if (LONG result = ReadApplicationId(application_id)) return result;
  if (application_id == kApplicationId) return ERROR_SUCCESS;
  if (!IsEmptyDatabase()) return ERROR_REGISTRY_CORRUPT;
  if (int s = db_.Execute(kSchema); s != SQLITE_OK) return ErrorFromSqlite(s);
  std::string pragmas = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                        "; PRAGMA user_version = " + std::to_string(kSchemaVersion);
  if (int s = db_.Execute(pragmas.c_str()); s != SQLITE_OK) return ErrorFromSqlite(s);
  return transaction.Commit();
}

// A failed step also yields false, so an unreadable database is reported as corrupt rather than
// receiving a schema.
bool RegistryStore::IsEmptyDatabase() {
  SqliteStatement tables(db_, "SELECT count(*) FROM sqlite_master");
  return tables.Step() == SQLITE_ROW && tables.Int(0) == 0;
}

LONG RegistryStore::ReadApplicationId(int64_t& id) {
  SqliteStatement query(db_, "PRAGMA application_id");
  int status = query.Step();
  if (status != SQLITE_ROW) return ErrorFromSqlite(status);
  id = query.Int(0);
  return ERROR_SUCCESS;
}

// ERROR_KEY_DELETED covers a handle whose row was removed after it was opened, whether by
// DeleteTree here or by another process.
LONG RegistryStore::KeyExists(int64_t id) {
  SqliteStatement query(db_, "SELECT 1 FROM reg_key WHERE id = ?1");
  query.Bind(1, id);
  int status = query.Step();
  if (status == SQLITE_ROW) return ERROR_SUCCESS;
  if (status == SQLITE_DONE) return ERROR_KEY_DELETED;
  return ErrorFromSqlite(status);
}

LONG RegistryStore::KeyOf(HKEY key, int64_t& id) {
  // A failed open is tried again on the next call: another process may have
  // held the database for longer than the busy time-out while making it.
  if (open_error_ && (open_error_ = Open()) != ERROR_SUCCESS) return open_error_;
  // Root handles never enter handles_. They resolve directly to their fixed rows and do not need
  // an existence check.
  if (int64_t root = RootRowOf(key)) {
    id = root;
    return ERROR_SUCCESS;
  }
  auto it = handles_.find(reinterpret_cast<uintptr_t>(key));
  if (it == handles_.end()) return ERROR_INVALID_HANDLE;
  id = it->second;
  return KeyExists(id);
}

// Handles begin at 0x10000 and step by 4, giving 0x10000, 0x10004 and so on. The low two bits stay
// zero. Values are not reused within one store.
HKEY RegistryStore::NewHandle(int64_t id) {
  uintptr_t value = next_handle_;
  next_handle_ += 4;
  handles_.emplace(value, id);
  return reinterpret_cast<HKEY>(value);
}

// Closing a predefined root always succeeds and changes nothing.
LONG RegistryStore::CloseHandle(HKEY key) {
  if (RootRowOf(key)) return ERROR_SUCCESS;
  return handles_.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// The name comparison follows the column's NOCASE collation, so "software" finds "Software".
LONG RegistryStore::FindChild(int64_t parent, std::string_view name, int64_t& id) {
  SqliteStatement query(db_, "SELECT id FROM reg_key WHERE parent = ?1 AND name = ?2");
  query.Bind(1, parent).Bind(2, name);
  int status = query.Step();
  if (status == SQLITE_ROW) {
    id = query.Int(0);
    return ERROR_SUCCESS;
  }
  return status == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : ErrorFromSqlite(status);
}

bool RegistryStore::PathCacheUsable() {
  SqliteStatement query(db_, "PRAGMA data_version");
  const int64_t version = query.Step() == SQLITE_ROW ? query.Int(0) : -1;
  if (version < 0 || version != paths_version_) {
    paths_.clear();
    paths_version_ = version;
  }
  return version >= 0;
}

LONG RegistryStore::OpenPath(int64_t parent, std::string_view path, int64_t& id) {
  std::vector<std::string> parts;
  if (!SplitKeyPath(path, parts)) return ERROR_INVALID_PARAMETER;
  // Names compare without case (ASCII, as the NOCASE collation does).
  std::string cache_key = std::to_string(parent);
  for (const auto& part : parts) {
    cache_key += '\\';
    for (char c : part) cache_key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // An empty path resolves to the parent itself and is never cached.
  const bool cached = !parts.empty() && PathCacheUsable();
  if (cached) {
    if (auto found = paths_.find(cache_key); found != paths_.end()) {
      id = found->second;
      return ERROR_SUCCESS;
    }
  }
  id = parent;
  // id is both the input and the output of each step. On a failure it holds the last key found,
  // and the error code is returned.
  for (const auto& part : parts)
    if (LONG result = FindChild(id, part, id)) return result;
  if (cached) paths_[cache_key] = id;
  return ERROR_SUCCESS;
}

LONG RegistryStore::CreatePath(int64_t parent, std::string_view path, int64_t& id, bool& created) {
  std::vector<std::string> parts;
  if (!SplitKeyPath(path, parts)) return ERROR_INVALID_PARAMETER;
  created = false;
  // A key that is there already is only opened: no write lock.
  if (OpenPath(parent, path, id) == ERROR_SUCCESS) return ERROR_SUCCESS;
  WriteTransaction transaction(*this);
  if (LONG result = transaction.status()) return result;
  id = parent;
  for (const auto& part : parts) {
    LONG result = FindChild(id, part, id);
    if (result == ERROR_FILE_NOT_FOUND) {
      SqliteStatement insert(db_, "INSERT INTO reg_key(parent, name) VALUES(?1, ?2)");
      insert.Bind(1, id).Bind(2, part);
      if (int status = insert.Step(); status != SQLITE_DONE) return ErrorFromSqlite(status);
      // Later parts are created beneath the new row. For "A\\B" with only A present, A is found
      // and B is inserted under A's id.
      id = sqlite3_last_insert_rowid(db_.get());
      // created is true if at least one component was inserted. Keys inserted here are not added
      // to the path cache.
      created = true;
    } else if (result) {
      return result;
    }
  }
  return transaction.Commit();
}

LONG RegistryStore::DeleteTree(int64_t parent, std::string_view path) {
  WriteTransaction transaction(*this);
  if (LONG result = transaction.status()) return result;
  int64_t id = 0;
  // The path is resolved inside the write transaction, so no other writer can change it before the
  // delete.
  if (LONG result = OpenPath(parent, path, id)) return result;
  // Rows 1 to 7 cover all the seeded roots. Deleting a root directly is refused.
  if (id <= 7) return ERROR_ACCESS_DENIED;  // the predefined roots stay
  // The cache may hold ids from the subtree being deleted, and this connection's own commit will
  // not change data_version.
  ForgetPaths();
  static constexpr const char* kSubtree =
      "WITH RECURSIVE subtree(id) AS (SELECT ?1 UNION ALL "
      "SELECT reg_key.id FROM reg_key JOIN subtree ON reg_key.parent = subtree.id) ";
  // Values go first. The subtree query walks reg_key, so once the keys were deleted it would reach
  // only the top id, and the values of deeper keys would be left behind.
  for (const char* action : {"DELETE FROM reg_value WHERE key IN subtree", "DELETE FROM reg_key WHERE id IN subtree"}) {
    SqliteStatement statement(db_, (std::string(kSubtree) + action).c_str());
    statement.Bind(1, id);
    if (int status = statement.Step(); status != SQLITE_DONE) return ErrorFromSqlite(status);
  }
  return transaction.Commit();
}

LONG RegistryStore::QueryValue(int64_t key, std::string_view name, RegistryValue& value) {
  SqliteStatement query(db_, "SELECT name, type, data FROM reg_value WHERE key = ?1 AND name = ?2");
  query.Bind(1, key).Bind(2, name);
  int status = query.Step();
  if (status == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (status != SQLITE_ROW) return ErrorFromSqlite(status);
  // The name returned is the stored one, with its stored case, not the name the caller asked for.
  value.name = query.Text(0);
  value.type = static_cast<DWORD>(query.Int(1));
  value.data = query.Blob(2);
  return ERROR_SUCCESS;
}

// Whether the value holds exactly this type and data already.
LONG RegistryStore::Unchanged(int64_t key, std::string_view name, DWORD type, const uint8_t* data, size_t size,
                              bool& same) {
  // The comparison happens in SQL, so the bytes must match exactly and the type numbers must be
  // equal. A missing value returns no row, so same stays false.
  SqliteStatement query(db_, "SELECT type = ?3 AND data = ?4 FROM reg_value WHERE key = ?1 AND name = ?2");
  query.Bind(1, key).Bind(2, name).Bind(3, static_cast<int64_t>(type)).BindBlob(4, data, size);
  int status = query.Step();
  same = status == SQLITE_ROW && query.Int(0) == 1;
  return status == SQLITE_ROW || status == SQLITE_DONE ? ERROR_SUCCESS : ErrorFromSqlite(status);
}

LONG RegistryStore::SetValue(int64_t key, std::string_view name, DWORD type, const uint8_t* data, size_t size) {
  // Writing what is there already changes nothing that anybody can see, so
  // it takes no write lock; a writer in between only orders the two writes.
  bool same = false;
  // This check runs outside any write transaction, before the lock is taken.
  if (LONG result = Unchanged(key, name, type, data, size, same)) return result;
  if (same) return ERROR_SUCCESS;
  WriteTransaction transaction(*this);
  if (LONG result = transaction.status()) return result;
  // The key is checked again under the lock, because it may have been deleted since its handle was
  // resolved.
  if (LONG result = KeyExists(key)) return result;
  // An update keeps the row, so a value keeps its place in the enumeration.
  SqliteStatement upsert(db_,
                         "INSERT INTO reg_value(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                         "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
  upsert.Bind(1, key).Bind(2, name).Bind(3, static_cast<int64_t>(type)).BindBlob(4, data, size);
  if (int status = upsert.Step(); status != SQLITE_DONE) return ErrorFromSqlite(status);
  return transaction.Commit();
}

LONG RegistryStore::DeleteValue(int64_t key, std::string_view name) {
  WriteTransaction transaction(*this);
  if (LONG result = transaction.status()) return result;
  SqliteStatement remove(db_, "DELETE FROM reg_value WHERE key = ?1 AND name = ?2");
  remove.Bind(1, key).Bind(2, name);
  if (int status = remove.Step(); status != SQLITE_DONE) return ErrorFromSqlite(status);
  // When no row was deleted, the empty transaction is rolled back by the destructor.
  if (sqlite3_changes(db_.get()) == 0) return ERROR_FILE_NOT_FOUND;
  return transaction.Commit();
}

LONG RegistryStore::EnumKey(int64_t key, DWORD index, std::string& name) {
  // Each call runs a fresh query and skips index rows, so the cost grows with the index. A key
  // added or removed between calls shifts the positions of later entries.
  SqliteStatement query(db_, "SELECT name FROM reg_key WHERE parent = ?1 ORDER BY name COLLATE NOCASE LIMIT 1 OFFSET ?2");
  query.Bind(1, key).Bind(2, static_cast<int64_t>(index));
  int status = query.Step();
  if (status == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (status != SQLITE_ROW) return ErrorFromSqlite(status);
  name = query.Text(0);
  return ERROR_SUCCESS;
}

LONG RegistryStore::EnumValue(int64_t key, DWORD index, RegistryValue& value) {
  // Values are listed in rowid order, which is the order they were inserted, since updates keep
  // the row.
  SqliteStatement query(db_, "SELECT name, type, data FROM reg_value WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
  query.Bind(1, key).Bind(2, static_cast<int64_t>(index));
  int status = query.Step();
  if (status == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (status != SQLITE_ROW) return ErrorFromSqlite(status);
  value.name = query.Text(0);
  value.type = static_cast<DWORD>(query.Int(1));
  value.data = query.Blob(2);
  return ERROR_SUCCESS;
}

LONG RegistryStore::QueryInfo(int64_t key, RegistryKeyInfo& info) {
  // There is no existence check. A key row that does not exist reports zero sub-keys and zero
  // values. length(name) counts characters, and length(data) on a blob counts bytes.
  SqliteStatement keys(db_, "SELECT count(*), coalesce(max(length(name)), 0) FROM reg_key WHERE parent = ?1");
  keys.Bind(1, key);
  if (int status = keys.Step(); status != SQLITE_ROW) return ErrorFromSqlite(status);
  info.sub_keys = static_cast<DWORD>(keys.Int(0));
  info.max_sub_key_length = static_cast<DWORD>(keys.Int(1));
  SqliteStatement values(db_,
                         "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) "
                         "FROM reg_value WHERE key = ?1");
  values.Bind(1, key);
  if (int status = values.Step(); status != SQLITE_ROW) return ErrorFromSqlite(status);
  info.values = static_cast<DWORD>(values.Int(0));
  info.max_value_name_length = static_cast<DWORD>(values.Int(1));
  info.max_value_length = static_cast<DWORD>(values.Int(2));
  return ERROR_SUCCESS;
}

void RegistryStore::BeginBatch() { ++batch_depth_; }

LONG RegistryStore::EndBatch() {
  // An EndBatch without a matching BeginBatch returns success. Only the call that brings the depth
  // back to zero ends the batch.
  if (batch_depth_ == 0 || --batch_depth_ > 0) return ERROR_SUCCESS;
  EndRead();
  if (!batch_writing_) return ERROR_SUCCESS;  // nothing was written
  batch_writing_ = false;
  int status = db_.Execute("COMMIT");
  // A failed COMMIT is rolled back as a whole, so every write in the batch is lost. Cached paths
  // may point at keys that were rolled back, so they are forgotten.
  if (status != SQLITE_OK) {
    db_.Execute("ROLLBACK");
    ForgetPaths();
  }
  return ErrorFromSqlite(status);
}

void RegistryStore::BeginCall() {
  // No read transaction is started when the store is broken or a transaction is already open.
  // reading_ then stays false, so EndRead does nothing.
  if (open_error_ || !db_.get() || !sqlite3_get_autocommit(db_.get())) return;
  reading_ = db_.ExecuteCached("BEGIN") == SQLITE_OK;  // deferred: it locks nothing until it reads
}

void RegistryStore::EndCall() {
  // Inside a batch, the read transaction stays open until EndBatch.
  if (!InBatch()) EndRead();  // a batch reads on until it ends
}

void RegistryStore::EndRead() {
  if (!reading_) return;
  reading_ = false;
  db_.ExecuteCached("COMMIT");
}

// A BEGIN cannot be issued while another transaction is open, so the read transaction of this call
// ends first.
int RegistryStore::BeginWrite() {
  EndRead();
  // An injected fault is returned as the SQLite status, as though the begin itself had failed.
  if (auto fault = NextCallFault(FaultSeam::kRegistry)) return static_cast<int>(fault->error);
  // BEGIN IMMEDIATE takes the write lock at once, waiting up to the busy timeout, instead of
  // failing later at the first write.
  if (!InBatch()) return db_.ExecuteCached("BEGIN IMMEDIATE");
  if (!batch_writing_) {
    if (int status = db_.ExecuteCached("BEGIN IMMEDIATE"); status != SQLITE_OK) return status;
    batch_writing_ = true;
  }
  return db_.ExecuteCached("SAVEPOINT registry_call");
}

int RegistryStore::CommitWrite() {
  if (auto fault = NextCallFault(FaultSeam::kRegistry)) return static_cast<int>(fault->error);
  // Inside a batch, RELEASE only folds the call into the batch's transaction. Nothing is durable
  // until EndBatch commits.
  return db_.ExecuteCached(InBatch() ? "RELEASE registry_call" : "COMMIT");
}

void RegistryStore::AbortWrite() {
  ForgetPaths();  // keys made by the write are gone again
  // The batch form is two statements, and a prepared statement holds only one, so this goes
  // through Execute rather than the statement cache.
  db_.Execute(InBatch() ? "ROLLBACK TO registry_call; RELEASE registry_call" : "ROLLBACK");
}

RegistryStore& CurrentRegistry() {
  // The mutex and the slots are allocated on the heap and never freed, so they remain valid during
  // static destruction at exit.
  static std::mutex* guard = new std::mutex;
  static std::unique_ptr<RegistryStore>* store = new std::unique_ptr<RegistryStore>;
  // The lock covers only the choice of store. Callers use the returned store under its own mutex.
  std::lock_guard lock(*guard);
  const std::string root = MachineRoot();
  // When MachineRoot changes, a new store is opened for the new root, and the old one is moved to
  // retired rather than destroyed.
  if (!*store || (*store)->root() != root) {
    // A store of an earlier root is kept alive: a caller may still hold its mutex.
    static std::vector<std::unique_ptr<RegistryStore>>* retired = new std::vector<std::unique_ptr<RegistryStore>>;
    if (*store) retired->push_back(std::move(*store));
    *store = std::make_unique<RegistryStore>(root);
  }
  return **store;
}

}  // namespace trsm::platform
