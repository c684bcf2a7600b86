// The registry calls: names without case, buffer contracts, enumeration,
// deletion, and databases that are damaged or not ours.
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using trsm::testing::ScopedMachine;

// Key path shared by the enumeration and subtree tests below.
constexpr const char* kMonitorKey = "Software\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540";

HKEY CreateKey(HKEY root, const char* path) {
  HKEY key = nullptr;
  // Uses EXPECT_EQ because gtest's ASSERT macros return and so only fit void functions. The helper
  // is also called from the worker threads of ThreadsWritingAtOnceLoseNothing.
  EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  return key;
}

void SetText(HKEY key, const char* name, const std::string& text) {
  // The size includes the terminator, so "RAW" is stored as 4 bytes.
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1)),
            ERROR_SUCCESS);
}

void SetDword(HKEY key, const char* name, DWORD value) {
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as raw bytes. A file that cannot be opened yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Registry, KeysAndValuesIgnoreCaseAndKeepTheirSpelling) {
  ScopedMachine machine;
  DWORD disposition = 0;
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print\\Printers\\My Printer", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  // Created in one call even though none of the intermediate keys existed yet.
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  SetText(key, "Datatype", "RAW");
  RegCloseKey(key);

  HKEY again;
  // Opened with different case in two components; it must reach the same key.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\control\\print\\Printers\\MY PRINTER", 0,
                          KEY_READ, &again),
            ERROR_SUCCESS);
  char text[16];
  DWORD type = 0, size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(again, "DATATYPE", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 4u);  // stored with its terminator
  EXPECT_STREQ(text, "RAW");

  char name[64];
  DWORD name_size = sizeof name;
  HKEY printers;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print\\Printers", 0, KEY_READ,
                          &printers),
            ERROR_SUCCESS);
  // Enumeration returns the spelling given at creation. name_size comes back without the
  // terminator: 10 for "My Printer".
  ASSERT_EQ(RegEnumKeyExA(printers, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "My Printer");
  EXPECT_EQ(name_size, 10u);

  // Reuses key. The existing path spelled in other case is opened rather than created.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\currentcontrolset", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
  RegCloseKey(printers);
  RegCloseKey(again);

  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // Roots are separate: HKEY_CURRENT_USER has no System key even though HKEY_LOCAL_MACHINE does.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "System", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, ReadsIntoSmallBuffersFailAndReportTheSize) {
  ScopedMachine machine;
  HKEY key = CreateKey(HKEY_LOCAL_MACHINE, "Software\\Ulvar\\TRPDRV\\Printers\\Q\\Utility");
  SetText(key, "InkTankReplaceMsg", "12345");  // 6 bytes: more than the 4 a reader allows
  char buffer[4] = {'x', 'x', 'x', 'x'};
  DWORD size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExA(key, "InkTankReplaceMsg", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_MORE_DATA);
  // With ERROR_MORE_DATA the size reports the 6 bytes needed, and the buffer is left untouched.
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(buffer[0], 'x');  // nothing written

  size = 0;
  // A null data pointer makes this a size query, which succeeds and reports 6.
  EXPECT_EQ(RegQueryValueExA(key, "InkTankReplaceMsg", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

  char name[4];
  DWORD name_size = sizeof name;
  DWORD data_size = 0;
  // "InkTankReplaceMsg" needs 17 characters plus a terminator, far past the 4 the name buffer
  // allows.
  EXPECT_EQ(RegEnumValueA(key, 0, name, &name_size, nullptr, nullptr, nullptr, &data_size), ERROR_MORE_DATA);
  RegCloseKey(key);
}

TEST(Registry, ValuesEnumerateInFirstSetOrderAndSurviveDeletionWhileWalking) {
  ScopedMachine machine;
  HKEY key = CreateKey(HKEY_LOCAL_MACHINE, kMonitorKey);
  SetText(key, "KVP0002", "\\\\server\\long port name");
  SetDword(key, "PortNum", 3);
  SetText(key, "KVP0001", "USB001");
  SetText(key, "KVP0002", "changed");  // an update keeps its place

  std::vector<std::string> names;
  char name[64];
  for (DWORD i = 0;; ++i) {
    DWORD name_size = sizeof name;
    LONG result = RegEnumValueA(key, i, name, &name_size, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(result, ERROR_SUCCESS);
    names.push_back(name);
  }
  // Values come back in the order they were first set. Setting KVP0002 again did not move it to
  // the end.
  EXPECT_EQ(names, (std::vector<std::string>{"KVP0002", "PortNum", "KVP0001"}));

  DWORD values = 0, max_name = 0, max_data = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &max_name, &max_data,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 3u);
  // max_name counts characters without the terminator: 7 for "KVP0002". max_data follows the
  // current data only: "changed" is 8 bytes with its terminator, longer than "USB001" (7) and the
  // DWORD (4). The longer text KVP0002 first held no longer counts.
  EXPECT_EQ(max_name, 7u);
  EXPECT_EQ(max_data, 8u);

  // Deleting every value but one while walking from the end.
  for (DWORD i = values; i-- > 0;) {
    DWORD name_size = sizeof name;
    ASSERT_EQ(RegEnumValueA(key, i, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    // Walking downward means a deletion only shifts entries already visited, so index i still
    // names an unvisited value.
    if (std::string(name) != "PortNum") {
      EXPECT_EQ(RegDeleteValueA(key, name), ERROR_SUCCESS);
    }
  }
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 1u);
  // KVP0001 was deleted in the walk, so deleting it again reports it missing.
  EXPECT_EQ(RegDeleteValueA(key, "KVP0001"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST(Registry, SubKeysEnumerateByNameAndDeleteWithTheirSubtree) {
  ScopedMachine machine;
  const std::string status = std::string(kMonitorKey) + "\\PrinterStatus";
  // Nested paths create their intermediate keys LPT1 and TRUSBPRN01 on the way.
  for (const char* port : {"TRUSBPRN01\\PX-03", "LPT1\\PX-03", "LPT1\\PX-05", "KVP0001"})
    RegCloseKey(CreateKey(HKEY_LOCAL_MACHINE, (status + "\\" + port).c_str()));
  HKEY root = CreateKey(HKEY_LOCAL_MACHINE, status.c_str());
  std::vector<std::string> names;
  char name[64];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    if (RegEnumKeyExA(root, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  // Subkeys come back sorted by name, unlike values, which keep the order they were set in.
  EXPECT_EQ(names, (std::vector<std::string>{"KVP0001", "LPT1", "TRUSBPRN01"}));

  HKEY model = CreateKey(root, "LPT1\\PX-05");
  SetDword(model, "Monitoring", 1);
  // Deleted in lower case. The whole subtree goes, taking PX-03 and PX-05 with it.
  ASSERT_EQ(RegDeleteKeyA(root, "lpt1"), ERROR_SUCCESS);
  DWORD value = 0, size = sizeof value;
  // A handle opened before the delete stays closable, but reads through it report
  // ERROR_KEY_DELETED.
  EXPECT_EQ(RegQueryValueExA(model, "Monitoring", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_KEY_DELETED);
  HKEY gone;
  EXPECT_EQ(RegOpenKeyExA(root, "LPT1\\PX-03", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  DWORD sub_keys = 0;
  RegQueryInfoKeyA(root, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  // Only KVP0001 and TRUSBPRN01 remain under the status key.
  EXPECT_EQ(sub_keys, 2u);
  // An empty subkey path would name the root itself, which cannot be deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
  RegCloseKey(model);
  RegCloseKey(root);
  // A handle already closed is rejected on a second close.
  EXPECT_EQ(RegCloseKey(root), ERROR_INVALID_HANDLE);
}

TEST(Registry, ThreadsWritingAtOnceLoseNothing) {
  ScopedMachine machine;
  constexpr int kThreads = 4, kValues = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread opens its own handle and writes names unique to it, such as "t2v17". The
    // expected total is therefore 4 × 50 = 200 distinct values.
    writers.emplace_back([t] {
      HKEY key = CreateKey(HKEY_LOCAL_MACHINE, "Software\\Race");
      for (int i = 0; i < kValues; ++i) SetDword(key, ("t" + std::to_string(t) + "v" + std::to_string(i)).c_str(), i);
      RegCloseKey(key);
    });
  }
  for (auto& writer : writers) writer.join();
  HKEY key = CreateKey(HKEY_LOCAL_MACHINE, "Software\\Race");
  DWORD values = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  EXPECT_EQ(values, static_cast<DWORD>(kThreads * kValues));
  RegCloseKey(key);
}

// A second connection to the machine's registry database, as another
// process would have.
class OtherConnection {
 public:
  explicit OtherConnection(const ScopedMachine& machine) {
    // The open result is not checked. A failed open shows up as failing Execute or CountValues
    // calls.
    sqlite3_open((machine.root() + "/registry.db").c_str(), &db_);
  }
  ~OtherConnection() { sqlite3_close(db_); }
  int Execute(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  // How many values of these names it sees.
  int64_t CountValues(const char* names) {
    sqlite3_stmt* query = nullptr;
    // names is pasted into the SQL as given, so callers pass a quoted list such as "'A', 'B'".
    const std::string sql = std::string("SELECT count(*) FROM reg_value WHERE name IN (") + names + ")";
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &query, nullptr);
    // -1 when the query cannot be stepped to a row.
    int64_t count = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int64(query, 0) : -1;
    sqlite3_finalize(query);
    return count;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Publishing the same state again must not contend with other processes:
// while another connection holds the write lock, creating a key that is
// there and setting values to what they hold still succeed at once.
TEST(Registry, WritesThatChangeNothingTakeNoWriteLock) {
  ScopedMachine machine;
  HKEY key = CreateKey(HKEY_LOCAL_MACHINE, "Software\\Quiet");
  SetText(key, "Text", "same");
  SetDword(key, "Number", 5);
  OtherConnection other(machine);
  // BEGIN IMMEDIATE takes the database write lock and holds it until the COMMIT below. Any call in
  // between that needed the lock would contend with it.
  ASSERT_EQ(other.Execute("BEGIN IMMEDIATE"), SQLITE_OK);
  HKEY again = nullptr;
  DWORD disposition = 0;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quiet", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  // SetText and SetDword assert success, so rewriting identical data must succeed while the other
  // connection holds the lock.
  SetText(again, "Text", "same");
  SetDword(again, "Number", 5);
  {
    // A batch whose only write changes nothing must also end successfully under the held lock.
    trsm::platform::RegistryBatch batch;
    SetDword(again, "Number", 5);
    EXPECT_EQ(batch.End(), ERROR_SUCCESS);
  }
  ASSERT_EQ(other.Execute("COMMIT"), SQLITE_OK);
  // A value of another type or length is a change.
  SetText(again, "Number", "5");
  DWORD type = 0;
  // Null data and size pointers make this query return only the type.
  ASSERT_EQ(RegQueryValueExA(again, "Number", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  RegCloseKey(again);
  RegCloseKey(key);
}

// A batch is one transaction: others see its writes only at its end, all
// together, while a call of the batch that fails leaves the others in it.
TEST(Registry, ABatchCommitsItsWritesTogether) {
  ScopedMachine machine;
  HKEY key = CreateKey(HKEY_LOCAL_MACHINE, "Software\\Batch");
  HKEY doomed = CreateKey(HKEY_LOCAL_MACHINE, "Software\\Batch\\Doomed");
  OtherConnection other(machine);
  {
    trsm::platform::RegistryBatch batch;
    SetDword(key, "A", 1);
    HKEY sub = CreateKey(key, "Sub");
    SetText(sub, "B", "two");
    RegCloseKey(sub);
    // The delete happens inside the batch. The doomed handle then refuses a write, yet the batch
    // goes on and commits its other writes.
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Batch\\Doomed"), ERROR_SUCCESS);
    const DWORD lost = 9;
    EXPECT_NE(RegSetValueExA(doomed, "Lost", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&lost), sizeof lost),
              ERROR_SUCCESS);
    SetDword(key, "C", 3);
    // Mid-batch, the other connection sees none of A, B or C.
    EXPECT_EQ(other.CountValues("'A', 'B', 'C'"), 0);
    {
      trsm::platform::RegistryBatch inner;  // nested: only the outer one commits
      SetDword(key, "D", 4);
    }
    EXPECT_EQ(other.CountValues("'A', 'B', 'C', 'D'"), 0);
    EXPECT_EQ(batch.End(), ERROR_SUCCESS);
  }
  // All four values appear together once End commits. The refused write to Lost was never stored.
  EXPECT_EQ(other.CountValues("'A', 'B', 'C', 'D'"), 4);
  EXPECT_EQ(other.CountValues("'Lost'"), 0);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Batch\\Doomed", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  RegCloseKey(doomed);
  RegCloseKey(key);
}

// Paths this process has walked are remembered, but never past a change
// that another process committed: a key it moved away and made anew under
// the same name is the one found.
TEST(Registry, KeysRemadeByAnotherProcessAreFoundAnew) {
  ScopedMachine machine;
  HKEY key = CreateKey(HKEY_LOCAL_MACHINE, "Software\\Cache\\Inner");
  SetDword(key, "V", 1);
  RegCloseKey(key);
  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\cache\\inner", 0, KEY_READ, &opened), ERROR_SUCCESS);
  RegCloseKey(opened);
  OtherConnection other(machine);
  // Working beside the registry, this renames the Inner row to Moved and inserts a fresh, empty
  // Inner under the same parent. The value V stays with Moved.
  ASSERT_EQ(other.Execute("UPDATE reg_key SET name = 'Moved' WHERE name = 'Inner'; "
                          "INSERT INTO reg_key(parent, name) SELECT parent, 'Inner' FROM reg_key WHERE name = 'Moved'"),
            SQLITE_OK);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Cache\\Inner", 0, KEY_READ, &opened), ERROR_SUCCESS);
  // The path must resolve to the new Inner, which has no V, not to the key remembered from the
  // earlier open.
  EXPECT_EQ(RegQueryValueExA(opened, "V", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(opened);
  // And a key this process deletes is gone for it at once.
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Cache\\Inner"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Cache\\Inner", 0, KEY_READ, &opened), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, DamagedOrForeignDatabasesAreReportedAndLeftAlone) {
  struct Case {
    const char* what;
    // make builds whatever sits at the database path. expected is what both create and open must
    // return.
    std::function<void(const std::string&)> make;
    LONG expected;
  } cases[] = {
      {"garbage", [](const std::string& path) { std::ofstream(path) << std::string(8192, 'Z'); },
       ERROR_REGISTRY_CORRUPT},
      {"someone else's database",
       [](const std::string& path) {
         sqlite3* db;
         sqlite3_open(path.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE notes(x); INSERT INTO notes VALUES(1);", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       ERROR_REGISTRY_CORRUPT},
      {"a directory", [](const std::string& path) { std::filesystem::create_directory(path); }, ERROR_CANTOPEN},
  };
  for (const auto& c : cases) {
    ScopedMachine machine;
    const std::string path = machine.root() + "/registry.db";
    c.make(path);
    // Snapshots the file's bytes. The directory case has no file content to compare.
    std::string before = std::filesystem::is_regular_file(path) ? ReadFileBytes(path) : "";
    HKEY key;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              c.expected)
        << c.what;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), c.expected) << c.what;
    if (std::filesystem::is_regular_file(path)) {
      // The registry must neither repair nor rewrite a file it rejected.
      EXPECT_EQ(ReadFileBytes(path), before) << c.what;
    }
  }
}

}  // namespace
