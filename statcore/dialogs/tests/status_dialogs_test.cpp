// The dialogs seam as it stands: what it records of the analysis's calls
// and the hidden window's messages, and the Windows-version setting.
#include <analysis/status_analysis.h>
#include <dialogs/status_dialogs.h>
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <string>

namespace trsm::statcore {
namespace {

// RunEventDialogs, ShowPendingDialogs and HiddenWindowMessage each answer 0 and fill one slot.
// While the ring is not full, call(i) counts from the first call, so indices 0 to 2 follow the
// call order.
TEST(StatusDialogsTest, RecordsEachCallWithItsPrinter) {
  StatusDialogs dialogs;
  EXPECT_EQ(dialogs.RunEventDialogs(4, PortPair{"LPT1:", "Ulvar PX-03 Printer"}), 0);
  EXPECT_EQ(dialogs.ShowPendingDialogs(PortPair{"USB001", "Ulvar PX-01"}), 0);
  EXPECT_EQ(dialogs.HiddenWindowMessage(kMsgMessageDialogEnded, 2, 77), 0);
  ASSERT_EQ(dialogs.recorded(), 3u);
  EXPECT_EQ(dialogs.call(0).kind, DialogCallKind::kEventDialogs);
  EXPECT_EQ(dialogs.call(0).code, 4);
  EXPECT_STREQ(dialogs.call(0).port, "LPT1:");
  EXPECT_STREQ(dialogs.call(0).driver, "Ulvar PX-03 Printer");
  EXPECT_EQ(dialogs.call(1).kind, DialogCallKind::kPendingDialogs);
  EXPECT_STREQ(dialogs.call(1).port, "USB001");
  EXPECT_EQ(dialogs.call(2).kind, DialogCallKind::kWindowMessage);
  EXPECT_EQ(dialogs.call(2).message, kMsgMessageDialogEnded);
  EXPECT_EQ(dialogs.call(2).wparam, 2u);
  EXPECT_EQ(dialogs.call(2).lparam, 77);
}

// After 70 calls, call(0) is the oldest call still kept. Its expected code of 7 means first = 70 -
// kRecordedCalls = 6, so the ring holds 64 calls and the six oldest were overwritten.
TEST(StatusDialogsTest, KeepsTheNewestCallsOnceTheRecordIsFull) {
  StatusDialogs dialogs;
  // CopyName uses snprintf, which keeps at most N - 1 characters and a NUL. The expected length of
  // 255 below therefore means a 256-byte port field.
  const std::string long_port(300, 'P');  // cut to its buffer
  for (int code = 1; code <= 70; ++code) dialogs.RunEventDialogs(code, PortPair{long_port.c_str(), "d"});
  EXPECT_EQ(dialogs.calls(), 70u);
  ASSERT_EQ(dialogs.recorded(), StatusDialogs::kRecordedCalls);
  EXPECT_EQ(dialogs.call(0).code, 7);
  EXPECT_EQ(dialogs.call(StatusDialogs::kRecordedCalls - 1).code, 70);
  EXPECT_EQ(std::string(dialogs.call(0).port).size(), 255u);
}

TEST(StatusDialogsTest, DialogMessagesAreThoseOfTheHiddenWindow) {
  // IsDialogMessage tests an inclusive range, so both ends, 0x40C and 0x414, count. The neighbours
  // on either side do not.
  for (UINT message = 0x40C; message <= 0x414; ++message) EXPECT_TRUE(IsDialogMessage(message)) << message;
  EXPECT_FALSE(IsDialogMessage(0x40B));
  EXPECT_FALSE(IsDialogMessage(0x415));
  // WM_TIMER is outside the range. HiddenWindowProc forwards it only for kMediaGuideTimer.
  EXPECT_FALSE(IsDialogMessage(WM_TIMER));
}

TEST(DialogSettingsTest, RaisingByTopmostStartsWithWindows98) {
  struct Case {
    DWORD major;
    DWORD minor;
    bool topmost;
  };
  // Only major 4 with minor 10 or more, or any major above 4, is expected to raise by topmost.
  // 4.0, 4.9 and 3.95 are not.
  for (const Case& test : {Case{4, 0, false}, Case{4, 9, false}, Case{4, 10, true}, Case{4, 90, true},
                           Case{5, 0, true}, Case{6, 1, true}, Case{3, 95, false}}) {
    OSVERSIONINFOA version{};
    version.dwMajorVersion = test.major;
    version.dwMinorVersion = test.minor;
    EXPECT_EQ(RaisesByTopmost(version), test.topmost) << test.major << "." << test.minor;
  }
}

TEST(DialogSettingsTest, RaisingByTopmostFollowsTheMachinesWindowsVersion) {
  trsm::testing::ScopedMachine machine;
  // With no registry value, the machine's default version is expected to be 4.10, which counts as
  // raising by topmost.
  EXPECT_TRUE(RaisesByTopmost());  // the machine claims 4.10 by default
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\TRSM\\Platform", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const char windows95[] = "4.0.950";
  // sizeof includes the terminating NUL, as REG_SZ data carries it. The value read back is 4.0,
  // which the table above maps to false.
  ASSERT_EQ(RegSetValueExA(key, "WindowsVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(windows95),
                           sizeof windows95),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_FALSE(RaisesByTopmost());
}

}  // namespace
}  // namespace trsm::statcore
