// Reading and saving the settings block, and the menu marks that show it.
#include <settings/settings_block.h>

#include <cstring>

namespace trsm::statmon {
namespace {

// Pairs a value name with the block word it fills, so reading and saving each walk one table.
struct NamedWord {
  const char* name;
  int32_t SettingsBlock::*word;
};

// The order in which the values are read.
constexpr NamedWord kReadOrder[] = {
    {"Printing", &SettingsBlock::printing},
    {"AlwaysTop", &SettingsBlock::always_top},
    {"BannerGuide", &SettingsBlock::banner_guide},
    {"StartUp", &SettingsBlock::start_up},
    {"StartUpLST", &SettingsBlock::start_up_lst},
    {"StatusMonitor OrgX", &SettingsBlock::org_x},
    {"StatusMonitor OrgY", &SettingsBlock::org_y},
    {"PopupInkWarning", &SettingsBlock::popup_ink_warning},
};

// The order in which they are written; "StartUpLST" is only ever read.
constexpr NamedWord kSaveOrder[] = {
    {"Printing", &SettingsBlock::printing},
    {"AlwaysTop", &SettingsBlock::always_top},
    {"BannerGuide", &SettingsBlock::banner_guide},
    {"StartUp", &SettingsBlock::start_up},
    {"StatusMonitor OrgX", &SettingsBlock::org_x},
    {"StatusMonitor OrgY", &SettingsBlock::org_y},
    {"PopupInkWarning", &SettingsBlock::popup_ink_warning},
};

void ReadWord(HKEY key, const char* name, int32_t& word) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  // Any failure, a type other than REG_DWORD or a size other than 4 returns before the assignment.
  // The word then keeps its earlier value, which is how the block's defaults survive a missing
  // value.
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS) return;
  if (type != REG_DWORD || size != sizeof(value)) return;
  word = static_cast<int32_t>(value);
}

}  // namespace

// Opening comes first so an existing key is not recreated; the caller must close the key it
// receives.
HKEY OpenSettingsKey() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) return key;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kSettingsKey, &key) == ERROR_SUCCESS) return key;
  return nullptr;
}

void ReadSettings(SettingsBlock& block) {
  HKEY key = OpenSettingsKey();
  // When the key can be neither opened nor created, the whole block keeps its values.
  if (!key) return;
  for (const NamedWord& named : kReadOrder) ReadWord(key, named.name, block.*named.word);
  RegCloseKey(key);
}

void SaveSettings(const SettingsBlock& block) {
  HKEY key = OpenSettingsKey();
  if (!key) return;
  // Registry writes report nothing: a failed one leaves the old value.
  for (const NamedWord& named : kSaveOrder) {
    // A negative word such as org_x = -1 is stored as 0xFFFFFFFF; ReadWord's cast turns it back
    // into -1.
    DWORD value = static_cast<DWORD>(block.*named.word);
    RegSetValueExA(key, named.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  }
  RegCloseKey(key);
}

void ShowSettingMarks(const SettingsBlock& block, HWND window) {
  HMENU menu = GetMenu(window);
  auto mark = [menu](UINT command, int32_t word) {
    CheckMenuItem(menu, command, MF_BYCOMMAND | (word != 0 ? MF_CHECKED : MF_UNCHECKED));
  };
  mark(kCmdPrinting, block.printing);
  mark(kCmdAlwaysTop, block.always_top);
  // SWP_NOMOVE and SWP_NOSIZE make the zero position and size ignored, so only the z-order
  // changes.
  SetWindowPos(window, block.always_top != 0 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  mark(kCmdBannerGuide, block.banner_guide);
  mark(kCmdStartUp, block.start_up);
  mark(kCmdPopupInkWarning, block.popup_ink_warning);
  DrawMenuBar(window);
}

}  // namespace trsm::statmon
