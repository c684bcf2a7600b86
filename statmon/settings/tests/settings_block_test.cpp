// The settings block: defaults on a fresh machine, persistence, and the
// list client's value that saving never touches.
#include <settings/settings_block.h>

#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace trsm::statmon {
namespace {

std::optional<DWORD> ReadDword(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0, size = sizeof(value), type = 0;
  LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

void WriteValue(const char* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kSettingsKey, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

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
  EXPECT_EQ(ReadDword("StatusMonitor OrgY"), static_cast<DWORD>(-40));
}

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
