// The registry when its database fails at each step of a change: busy
// (locked by another writer past the time-out), full, corrupt or an I/O
// error. The change answers the failure, and what was committed before is
// still there and still changeable.
#include <platform/win32.h>
#include <platform_testing/fault_injection.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

namespace {

using trsm::platform::FaultKind;
using trsm::platform::FaultPlan;
using trsm::platform::FaultSeam;
using trsm::testing::ScopedFaults;
using trsm::testing::ScopedMachine;

// Both tests create this key under HKEY_LOCAL_MACHINE and write to it. ReadDword reopens it by
// path, so each check reads through a new handle rather than the one being written through.
constexpr const char* kKey = "Software\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540\\KV Status";

LONG SetDword(HKEY key, const char* name, DWORD value) {
  // Passes the four bytes of the local DWORD as REG_DWORD data. It returns the status instead of
  // asserting, so the fault loop can compare it with the error it expects.
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The value as a fresh handle reads it; -1 when it cannot be read.
int64_t ReadDword(const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD value = 0, size = sizeof value, type = 0;
  LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // Any failed open or query, and any type other than REG_DWORD, gives -1. Because the result
  // widens to int64_t, no stored DWORD can equal that.
  return result == ERROR_SUCCESS && type == REG_DWORD ? int64_t(value) : -1;
}

TEST(RegistryFaults, AChangeThatFailsAtAnyStepKeepsTheCommittedValue) {
  ScopedMachine machine;
  ScopedFaults faults;
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "AlwaysTop", 1), ERROR_SUCCESS);

  // Pairs each SQLite code to inject with the Win32 error the change must answer. SQLITE_BUSY and
  // SQLITE_IOERR both map to ERROR_REGISTRY_IO_FAILED.
  struct Case {
    int sqlite_code;
    LONG error;
  } cases[] = {
      {SQLITE_BUSY, ERROR_REGISTRY_IO_FAILED},
      {SQLITE_FULL, ERROR_DISK_FULL},
      {SQLITE_CORRUPT, ERROR_REGISTRY_CORRUPT},
      {SQLITE_IOERR, ERROR_REGISTRY_IO_FAILED},
  };
  for (const Case& c : cases) {
    bool fired = true;
    // Fails the registry's call-th database step and retries with the next step number. Once a
    // fault at step call no longer fires, the change needed fewer steps than that, so every step
    // has been failed once for this code.
    for (uint64_t call = 1; fired; ++call) {
      SCOPED_TRACE("SQLite code " + std::to_string(c.sqlite_code) + " at step " + std::to_string(call));
      trsm::testing::InjectFault({FaultSeam::kRegistry, FaultKind::kFail, call, DWORD(c.sqlite_code), 0});
      LONG result = SetDword(key, "AlwaysTop", 2);
      // Read before ClearFaults on the next line. It also decides whether this step is the last
      // one tried.
      fired = trsm::testing::FaultFired(FaultSeam::kRegistry);
      trsm::testing::ClearFaults();
      if (fired) {
        EXPECT_EQ(result, c.error);
        // A change that failed at this step must leave the committed 1 visible, not 2.
        EXPECT_EQ(ReadDword("AlwaysTop"), 1);
      } else {
        EXPECT_EQ(result, ERROR_SUCCESS);
      }
      // The registry still takes changes, and only the ones it was given.
      ASSERT_EQ(SetDword(key, "AlwaysTop", 3), ERROR_SUCCESS);
      EXPECT_EQ(ReadDword("AlwaysTop"), 3);
      // Puts back 1 so the next step's failed change is checked against the same committed value.
      ASSERT_EQ(SetDword(key, "AlwaysTop", 1), ERROR_SUCCESS);
      // Bounds the walk: if faults still fire at step 50, the change is taken as never finishing.
      ASSERT_LT(call, 50u) << "the change never completes";
    }
  }
  RegCloseKey(key);
}

TEST(RegistryFaults, AReadThatFailsAnswersTheFailureNotData) {
  ScopedMachine machine;
  ScopedFaults faults;
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "AlwaysTop", 7), ERROR_SUCCESS);
  bool fired = true;
  for (uint64_t call = 1; fired; ++call) {
    trsm::testing::InjectFault({FaultSeam::kRegistry, FaultKind::kFail, call, DWORD(SQLITE_CORRUPT), 0});
    // 0xDEAD marks the buffer, so a failed read can be seen to have written nothing into it.
    DWORD value = 0xDEAD, size = sizeof value, type = 0;
    LONG result = RegQueryValueExA(key, "AlwaysTop", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    fired = trsm::testing::FaultFired(FaultSeam::kRegistry);
    trsm::testing::ClearFaults();
    if (fired) {
      EXPECT_EQ(result, ERROR_REGISTRY_CORRUPT) << "step " << call;
      EXPECT_EQ(value, 0xDEADu) << "step " << call;
    } else {
      EXPECT_EQ(result, ERROR_SUCCESS);
      EXPECT_EQ(value, 7u);
    }
    // Same bound as the change test: the read must stop firing faults before step 50.
    ASSERT_LT(call, 50u);
  }
  RegCloseKey(key);
}

}  // namespace
