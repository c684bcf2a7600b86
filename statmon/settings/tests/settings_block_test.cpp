// The settings block: defaults on a fresh machine, persistence, and the
// list client's value that saving never touches.
#include <settings/settings_block.h>

#include <platform/automation.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace trsm::statmon {
namespace {

// Returns nullopt when the key cannot be opened, when the value is absent, or when its type is not
// REG_DWORD. Tests can therefore tell a value that was never written apart from a stored zero.
std::optional<DWORD> ReadDword(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  // size starts at four bytes. A longer stored value makes the query fail instead of writing past
  // value.
  DWORD value = 0, size = sizeof(value), type = 0;
  LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  // The key is closed before the status is checked, so neither return path keeps the handle open.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

// Stores raw bytes under any registry type, so tests can plant a value of the wrong type. An
// ASSERT_EQ that fails inside a void helper returns only from the helper, and the calling test
// then goes on to its own checks.
void WriteValue(const char* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kSettingsKey, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

// On an empty machine, ReadSettings must create the settings key itself and leave every field at
// its constructor default. The key check is an ASSERT, so a missing key ends the test before the
// field checks run.
TEST(SettingsBlock, FreshMachineCreatesTheKeyAndKeepsTheDefaults) {
  testing::ScopedMachine machine;
  SettingsBlock block;
  ReadSettings(block);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(block.printing, 0);
  EXPECT_EQ(block.always_top, 0);
  EXPECT_EQ(block.banner_guide, 1);
  EXPECT_EQ(block.start_up, 0);
  EXPECT_EQ(block.start_up_lst, 0);
  EXPECT_EQ(block.org_x, -1);
  EXPECT_EQ(block.org_y, -1);
  EXPECT_EQ(block.popup_ink_warning, 1);
  EXPECT_EQ(block.string_offset, 0);
}

// Every field set here differs from its default, and org_y is negative. memcmp compares every byte
// of the two blocks, so fields the test leaves alone, such as start_up_lst and string_offset, must
// also come back unchanged.
TEST(SettingsBlock, SavedSettingsSurviveARestart) {
  testing::ScopedMachine machine;
  SettingsBlock saved;
  saved.printing = 1;
  saved.always_top = 1;
  saved.banner_guide = 0;
  saved.start_up = 1;
  saved.org_x = 120;
  saved.org_y = -40;
  saved.popup_ink_warning = 0;
  SaveSettings(saved);

  SettingsBlock read;
  ReadSettings(read);
  EXPECT_EQ(std::memcmp(&read, &saved, sizeof(read)), 0);
  // A negative origin is stored as its DWORD bit pattern: -40 reads back as 4294967256.
  EXPECT_EQ(ReadDword("StatusMonitor OrgY"), static_cast<DWORD>(-40));
}

// A save must not create StartUpLST when it is absent. It must also not overwrite an existing one:
// the block holds 0 while the registry holds 1, the registry still holds 1 after saving, and the
// next read copies that 1 into the block.
TEST(SettingsBlock, SavingNeverWritesTheListClientSwitch) {
  testing::ScopedMachine machine;
  SettingsBlock block;
  SaveSettings(block);
  EXPECT_FALSE(ReadDword("StartUpLST").has_value());

  DWORD on = 1;
  WriteValue("StartUpLST", REG_DWORD, &on, sizeof(on));
  block.start_up_lst = 0;
  SaveSettings(block);
  EXPECT_EQ(ReadDword("StartUpLST"), 1u);
  ReadSettings(block);
  EXPECT_EQ(block.start_up_lst, 1);
}

// The values have the right names but the wrong registry types, a string and two binary bytes.
// ReadSettings ignores them, so banner_guide and org_x keep their defaults of 1 and -1.
TEST(SettingsBlock, AValueOfAnotherTypeKeepsTheDefault) {
  testing::ScopedMachine machine;
  WriteValue("BannerGuide", REG_SZ, "0", 2);
  WriteValue("StatusMonitor OrgX", REG_BINARY, "\x05\x00", 2);
  SettingsBlock block;
  ReadSettings(block);
  EXPECT_EQ(block.banner_guide, 1);
  EXPECT_EQ(block.org_x, -1);
}

}  // namespace
}  // namespace trsm::statmon

namespace trsm::statmon {
namespace {

// Builds a top-level window that is never shown. Its menu bar holds one popup with an item for
// each setting command, so ShowSettingMarks has real items to check and a window whose topmost
// state can be read back.
class SettingMarksTest : public ::testing::Test {
 protected:
  SettingMarksTest() {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.lpszClassName = "Setting Marks Window";
    // The class is registered in every fixture constructor and unregistered in the destructor, so
    // each test makes its window from a fresh registration.
    RegisterClassA(&window_class);
    HMENU options = CreatePopupMenu();
    for (UINT command : {kCmdPrinting, kCmdAlwaysTop, kCmdBannerGuide, kCmdPopupInkWarning, kCmdStartUp})
      AppendMenuA(options, MF_STRING, command, "setting");
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(options), "Options");
    // If creation fails, window_ stays null, and each test asserts on that before using it.
    window_ = CreateWindowExA(0, "Setting Marks Window", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, bar,
                              nullptr, nullptr);
  }
  ~SettingMarksTest() override {
    // Destroying the window also frees the menu bar attached to it. The class can be unregistered
    // only after no window of it remains.
    if (IsWindow(window_)) DestroyWindow(window_);
    UnregisterClassA("Setting Marks Window", nullptr);
  }
  // MF_BYCOMMAND searches into the Options popup, so the bar's handle is enough to find each item.
  bool Checked(UINT command) { return (GetMenuState(GetMenu(window_), command, MF_BYCOMMAND) & MF_CHECKED) != 0; }
  bool Topmost() { return platform::automation::Describe(window_).topmost; }

  // Members are built before the constructor body runs, so the machine exists before the class and
  // window are made.
  testing::ScopedMachine machine_;
  HWND window_ = nullptr;
};

// ShowSettingMarks is called on the same window with changed values, so marks must be both added
// and removed. always_top must make the window topmost and, once cleared, take that state away
// again.
TEST_F(SettingMarksTest, DefaultsCheckOnlyBannerGuideAndInkWarningPopUps) {
  ASSERT_NE(window_, nullptr);
  SettingsBlock block;
  ReadSettings(block);
  ShowSettingMarks(block, window_);
  EXPECT_FALSE(Checked(kCmdPrinting));
  EXPECT_FALSE(Checked(kCmdAlwaysTop));
  EXPECT_TRUE(Checked(kCmdBannerGuide));
  EXPECT_FALSE(Checked(kCmdStartUp));
  EXPECT_TRUE(Checked(kCmdPopupInkWarning));
  EXPECT_FALSE(Topmost());

  block.always_top = 1;
  block.start_up = 1;
  block.banner_guide = 0;
  ShowSettingMarks(block, window_);
  EXPECT_TRUE(Checked(kCmdAlwaysTop));
  EXPECT_TRUE(Checked(kCmdStartUp));
  EXPECT_FALSE(Checked(kCmdBannerGuide));
  EXPECT_TRUE(Topmost());
  block.always_top = 0;
  ShowSettingMarks(block, window_);
  EXPECT_FALSE(Topmost());
}

}  // namespace
}  // namespace trsm::statmon
