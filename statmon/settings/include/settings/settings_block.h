// The status monitor's user settings: one 56-byte block of fourteen 32-bit
// words, kept under the "KV Status" key and handed as it is to the analysis
// library's SetMenuItem, so its layout is fixed.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

namespace trsm::statmon {

// HKEY_LOCAL_MACHINE; the language monitor's key with "KV Status" below it.
inline constexpr const char* kMonitorsPath = "Software\\Ulvar\\TRPDRV\\Monitors";
inline constexpr const char* kSettingsKey = "Software\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540\\KV Status";

// Menu commands that carry a setting's check mark.
inline constexpr UINT kCmdPrinting = 1210;
inline constexpr UINT kCmdAlwaysTop = 1211;
inline constexpr UINT kCmdStartUp = 1216;
inline constexpr UINT kCmdBannerGuide = 1219;
inline constexpr UINT kCmdPopupInkWarning = 1220;

struct SettingsBlock {
  int32_t printing = 0;            // "Printing": bring the window up when printing starts
  int32_t always_top = 0;          // "AlwaysTop"
  int32_t banner_guide = 1;        // "BannerGuide": read by the analysis library
  int32_t unused_12 = 0;
  int32_t unused_16 = 0;
  int32_t langmon_word = 0;        // low 16 bits go with language monitor message 514; nothing sets it
  int32_t org_x = -1;              // "StatusMonitor OrgX"; -1 = no saved position
  int32_t org_y = -1;              // "StatusMonitor OrgY"
  int32_t start_up = 0;            // "StartUp": start at Windows start-up for the printers used
  int32_t start_up_lst = 0;        // "StartUpLST": the list client's switch, never written here
  int32_t warning_mask = 0;        // the analysis library's warning mask; never set here
  int32_t popup_ink_warning = 1;   // "PopupInkWarning"
  int32_t string_offset = 0;       // language offset of string ids, always 0
  int32_t windows98_or_later = 0;  // stored just before each SetMenuItem call
};
static_assert(sizeof(SettingsBlock) == 56);
static_assert(offsetof(SettingsBlock, printing) == 0);
static_assert(offsetof(SettingsBlock, always_top) == 4);
static_assert(offsetof(SettingsBlock, banner_guide) == 8);
static_assert(offsetof(SettingsBlock, langmon_word) == 20);
static_assert(offsetof(SettingsBlock, org_x) == 24);
static_assert(offsetof(SettingsBlock, org_y) == 28);
static_assert(offsetof(SettingsBlock, start_up) == 32);
static_assert(offsetof(SettingsBlock, start_up_lst) == 36);
static_assert(offsetof(SettingsBlock, warning_mask) == 40);
static_assert(offsetof(SettingsBlock, popup_ink_warning) == 44);
static_assert(offsetof(SettingsBlock, string_offset) == 48);
static_assert(offsetof(SettingsBlock, windows98_or_later) == 52);

// Fills the named words from the settings key, creating the key when it is
// missing; a value that is missing or not a 32-bit value keeps what the word
// holds (start from a default-constructed block for the defaults).
void ReadSettings(SettingsBlock& block);

// Writes the named words except "StartUpLST", which belongs to the list client.
void SaveSettings(const SettingsBlock& block);

// Sets the check marks of the window's menu from the block, makes the window
// topmost or not by "AlwaysTop" (position and size unchanged) and redraws
// the menu bar.
void ShowSettingMarks(const SettingsBlock& block, HWND window);

// Opens the settings key with full access, creating it when needed; null on failure.
HKEY OpenSettingsKey();

}  // namespace trsm::statmon
