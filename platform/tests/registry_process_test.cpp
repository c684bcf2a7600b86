// The registry shared by processes: a value written by one is read by
// another, and a writer killed mid-write leaves every committed value whole.
#include "peer_process.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

using trsm::testing::Peer;
using trsm::testing::ScopedMachine;

TEST(RegistryAcrossProcesses, ValueWrittenByOneIsReadByAnother) {
  ScopedMachine machine;
  // The peer command names the key path, the value name and the text the other process writes. The
  // checks below read exactly those back.
  Peer peer(machine, "registry-set;Software\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540\\PortEntry;KVP0001;"
                     "\\\\print-server\\a long port name");
  // Requiring exit code 0 first means the value is read only after the writer has finished.
  ASSERT_EQ(peer.ExitCode(), 0u);
  HKEY key;
  // Opened in lower case, unlike the writer's spelling, so case-insensitive lookup is also checked
  // across processes.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\ulvar\\trpdrv\\monitors\\tr language monitor 540\\portentry",
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  char text[260];
  DWORD size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "KVP0001", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "\\\\print-server\\a long port name");
  RegCloseKey(key);
}

TEST(RegistryAcrossProcesses, KilledWriterLeavesCommittedValuesIntact) {
  ScopedMachine machine;
  {
    Peer writer(machine, "registry-writer;Software\\Torture");
    // Waits until the peer reports ready, so the kill lands while it is writing rather than before
    // it starts.
    ASSERT_TRUE(trsm::testing::WaitUntil(trsm::testing::PeerReady));
    Sleep(300);  // let it be somewhere in the middle of a write
    writer.Kill();
  }
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Torture", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // At least one value must have been committed before the kill.
  ASSERT_GT(values, 0u);
  std::vector<BYTE> data(16384);
  for (DWORD i = 0; i < values; ++i) {
    char name[16];
    // Committed values are expected as v000000, v000001, and so on, each 16384 bytes of the
    // index's low byte. For example, v000300 holds bytes of 300 & 0xff = 44. A value torn by the
    // kill fails the size or byte check.
    std::snprintf(name, sizeof name, "v%06u", i);
    DWORD size = static_cast<DWORD>(data.size());
    ASSERT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, data.data(), &size), ERROR_SUCCESS) << name;
    ASSERT_EQ(size, 16384u) << name;
    for (BYTE byte : data) ASSERT_EQ(byte, i & 0xff) << name;
  }
  DWORD one = 1;
  // The key must still accept writes after its writer died mid-write.
  EXPECT_EQ(RegSetValueExA(key, "after", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), sizeof one), ERROR_SUCCESS);
  RegCloseKey(key);

  sqlite3* db = nullptr;
  // Opens the machine's database file directly to run SQLite's integrity check. A single "ok" row
  // means the file has no structural damage.
  ASSERT_EQ(sqlite3_open((machine.root() + "/registry.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);
}

}  // namespace
