// The uninstall lock within one process and across two: the mutex exists
// while anyone holds it, and only its owner owns it.
#include "faxlink_fixture.h"

#include <platform_testing/test_process.h>

#include <filesystem>
#include <string>

namespace {

using faxlink_testing::FaxlinkTest;
using trsm::testing::WaitUntil;

// Must match the name the library creates its mutex under.
constexpr const char* kLockName = "TR5_FAX_BLOCKING_OBJ";

// Opening by name succeeds only while some handle to the mutex is open anywhere; the probe is
// closed at once so it does not keep the mutex alive.
bool LockExists() {
  HANDLE probe = OpenMutexA(SYNCHRONIZE, FALSE, kLockName);
  if (!probe) return false;
  CloseHandle(probe);
  return true;
}

// Registry values under HKLM\FaxLockPeer act as messages between this test and the peer process;
// set false deletes the value.
void Say(const char* value, bool set = true) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "FaxLockPeer", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD one = 1;
  if (set) {
    RegSetValueExA(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  } else {
    RegDeleteValueA(key, value);
  }
  RegCloseKey(key);
}

bool Heard(const char* value) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "FaxLockPeer", 0, KEY_READ, &key)) return false;
  DWORD data = 0, size = sizeof data;
  // Only whether the value exists counts; its data is not checked.
  bool heard = RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) == 0;
  RegCloseKey(key);
  return heard;
}

// The lock peer, started from the test machine's system directory.
class LockPeer : public trsm::testing::TestProcess {
 public:
  LockPeer(const trsm::testing::ScopedMachine& machine, const char* action)
      : TestProcess(machine, TRSM_BUILT_PROGRAM("faxlink_lock_peer"), "faxlink_lock_peer", action) {}
};

class UninstallLockTest : public FaxlinkTest {
 protected:
  HANDLE Lock() { return FAXLINK(FxLockUninstall32)(); }
  LONG Unlock(HANDLE lock) { return FAXLINK(FxUnlockUninstall32)(lock); }
};

TEST_F(UninstallLockTest, ExistsFromLockToUnlock) {
  EXPECT_FALSE(LockExists());
  HANDLE lock = Lock();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(LockExists());
  EXPECT_EQ(Unlock(lock), 1);
  EXPECT_FALSE(LockExists());
}

TEST_F(UninstallLockTest, AnotherProcessHoldingItKeepsTheOwnership) {
  Say("Stay");
  LockPeer peer(machine_, "hold");
  ASSERT_TRUE(WaitUntil([] { return Heard("Held"); }));

  HANDLE lock = Lock();
  ASSERT_NE(lock, nullptr);
  // The peer created the mutex first, so this call only opened it: ERROR_ALREADY_EXISTS, and a
  // zero wait times out because the peer still owns it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(lock, 0), WAIT_TIMEOUT);  // opened, not owned

  Say("Release");
  ASSERT_TRUE(WaitUntil([] { return Heard("Dropped"); }));
  // Once the peer has dropped it, waiting acquires it; after ReleaseMutex the release inside
  // Unlock has nothing to give back and its failure is ignored.
  EXPECT_EQ(WaitForSingleObject(lock, 10000), WAIT_OBJECT_0);
  ReleaseMutex(lock);
  EXPECT_EQ(Unlock(lock), 1);
  EXPECT_FALSE(LockExists());  // both handles are closed, though the peer still runs
  Say("Stay", false);
  EXPECT_EQ(peer.ExitCode(), 0u);
}

TEST_F(UninstallLockTest, AnotherProcessSeesOurLock) {
  HANDLE lock = Lock();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(LockPeer(machine_, "probe").ExitCode(), 0u);
  EXPECT_EQ(Unlock(lock), 1);
  // With no handle open, the peer's probe creates the mutex itself and reports 1.
  EXPECT_EQ(LockPeer(machine_, "probe").ExitCode(), 1u);  // nobody held it: the peer made it
}

TEST_F(UninstallLockTest, GoesWithAHolderThatDies) {
  LockPeer peer(machine_, "hold");
  ASSERT_TRUE(WaitUntil([] { return Heard("Held"); }));
  EXPECT_TRUE(LockExists());
  // Killing the holder closes its handle, and with no other handle the named mutex ceases to
  // exist.
  peer.Kill();
  EXPECT_FALSE(LockExists());
}

}  // namespace
