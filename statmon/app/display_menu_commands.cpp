// The display window's menu: the settings switches with their check marks,
// help, the About box, the start-up entry, and the printer menu whose items
// (0x7000 and up) display one printer each.
#include "statmon_internal.h"

#include <catalogue/model_catalogue.h>
#include <catalogue/package_files.h>
#include <platform/help.h>
#include <settings/startup_entry.h>

#include <string>

namespace trsm::statmon {
namespace {

constexpr UINT kCmdHelp = 1214;
constexpr UINT kCmdAbout = 1215;
constexpr UINT kAboutDialog = 1303;
constexpr int kAboutFlavourText = 187;
constexpr UINT kFlavourStrings[] = {8372, 8373, 8374};  // Windows 95, 98, ME
// The printer menu is inserted at this position of the menu bar when its first item is added.
constexpr int kPrinterMenuPosition = 1;

// Any value other than 1 becomes 1: 0 gives 1, 1 gives 0, and 2 gives 1.
void Toggle(int32_t& setting) { setting = setting == 1 ? 0 : 1; }

void CentreOver(HWND dialog, HWND owner) {
  RECT outer{};
  RECT inner{};
  GetWindowRect(owner, &outer);
  GetWindowRect(dialog, &inner);
  // For example, an owner at left 100 and 400 wide with a 200-wide dialog gives x = 100 + (400 -
  // 200) / 2 = 200. A dialog wider than its owner starts left of it.
  const int x = outer.left + ((outer.right - outer.left) - (inner.right - inner.left)) / 2;
  const int y = outer.top + ((outer.bottom - outer.top) - (inner.bottom - inner.top)) / 2;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* state = reinterpret_cast<MonitorState*>(lparam);
    // The state pointer passed by OpenAboutDialog is stored with the dialog so that later messages
    // can find it.
    SetWindowLongPtrA(dialog, DWLP_USER, lparam);
    CentreOver(dialog, state->display);
    const int flavour = state->version.flavour;
    // A flavour outside 0 to 2 falls back to the first string, which also keeps the table index in
    // range.
    const UINT id = kFlavourStrings[flavour >= 0 && flavour <= 2 ? flavour : 0];
    SetDlgItemTextA(dialog, kAboutFlavourText, state->MonresString(id).c_str());
    // The display window stays disabled while the modeless box is open, and CloseAboutDialog
    // enables it again.
    EnableWindow(state->display, FALSE);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    if (auto* state = reinterpret_cast<MonitorState*>(GetWindowLongPtrA(dialog, DWLP_USER))) CloseAboutDialog(*state);
    return TRUE;
  }
  return FALSE;
}

void OpenAboutDialog(MonitorState& state) {
  // Only one About box exists at a time, so a second request is ignored.
  if (state.about_dialog) return;
  state.about_dialog = CreateDialogParamA(state.monres, MAKEINTRESOURCEA(kAboutDialog), state.display, AboutProc,
                                          reinterpret_cast<LPARAM>(&state));
  if (state.about_dialog) ShowWindow(state.about_dialog, SW_SHOW);
}

// Help is the own package's help file; where it or a viewer is missing the
// help call opens nothing and says nothing, as the help system would.
void OpenHelp(const MonitorState& state) {
  WinHelpA(state.display, state.OwnFile(catalogue::kMonitorHelpFile).c_str(), HELP_FINDER, 0);
}

void ToggleStartUp(MonitorState& state) {
  Toggle(state.entries.settings.start_up);
  // The start-up choice is saved at once, together with the opened printers.
  SaveOpenedPrinters(state.entries);
}

// The printer menu's command: display that entry, unless it is displayed
// already and the command does not ask for it again.
void OnPrinterCommand(MonitorState& state, UINT id, LPARAM lparam) {
  PrinterEntry* entry = nullptr;
  // The ids handed out by AddPrinterMenuItem do not repeat, so at most one entry matches.
  for (const auto& candidate : state.entries.entries)
    if (candidate->menu_id == id) entry = candidate.get();
  if (!entry) return;
  // kMenuDisplayOnly displays the entry again even when it is already shown, and keeps the current
  // tab. Any other command switches to tab 0 first.
  if (IsDisplayed(state, *entry) && lparam != kMenuDisplayOnly) return;
  if (lparam != kMenuDisplayOnly) SelectPanelTab(state, 0);
  DisplayPrinter(state, *entry);
  // The analysis is told of the new displayed port after the window shows it.
  state.statcore.CurDispPort({entry->key, entry->driver});
}

}  // namespace

void CloseAboutDialog(MonitorState& state) {
  if (!state.about_dialog) return;
  // The display window is enabled before the box is destroyed, so focus can go back to it.
  EnableWindow(state.display, TRUE);
  SetFocus(state.display);
  DestroyWindow(state.about_dialog);
  state.about_dialog = nullptr;
}

void OnMenuCommand(MonitorState& state, UINT id, LPARAM lparam) {
  SettingsBlock& settings = state.entries.settings;
  switch (id) {
    case kCmdPrinting: Toggle(settings.printing); break;
    case kCmdAlwaysTop: Toggle(settings.always_top); break;
    case kCmdBannerGuide: Toggle(settings.banner_guide); break;
    case kCmdPopupInkWarning: Toggle(settings.popup_ink_warning); break;
    case kCmdStartUp: ToggleStartUp(state); break;
    // Help and About return here, so the check marks are not redrawn and nothing is sent to the
    // analysis.
    case kCmdHelp: OpenHelp(state); return;
    case kCmdAbout: OpenAboutDialog(state); return;
    default:
      // Unknown ids outside the printer range are ignored.
      if (id >= kFirstPrinterCommand && id <= kLastPrinterCommand) OnPrinterCommand(state, id, lparam);
      return;
  }
  ShowSettingMarks(settings, state.display);
  // Every toggle redraws the marks, but only these three settings are forwarded to the analysis.
  if (id == kCmdPrinting || id == kCmdAlwaysTop || id == kCmdBannerGuide) SendSettingsToAnalysis(state);
}

void UpdateMenuStates(MonitorState& state) {
  if (!state.menu) return;
  // The start-up item is usable only when a printer was named at start (start mode 1).
  EnableMenuItem(state.menu, kCmdStartUp, MF_BYCOMMAND | (state.entries.start_mode == 1 ? MF_ENABLED : MF_GRAYED));
  const PrinterEntry* displayed = state.entries.entries.displayed();
  // With no displayed printer or no catalogue row, the other items keep their previous states and
  // the menu bar is not redrawn.
  if (!displayed) return;
  const catalogue::ModelRow* row = catalogue::FindModel(displayed->driver);
  if (!row) return;
  const bool popup_usable = PopupInkWarningItemEnabled(row->popup_menu, displayed->cil_state);
  EnableMenuItem(state.menu, kCmdPopupInkWarning, MF_BYCOMMAND | (popup_usable ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(state.menu, kCmdBannerGuide, MF_BYCOMMAND | (row->banner == 1 ? MF_ENABLED : MF_GRAYED));
  DrawMenuBar(state.display);
}

void AddPrinterMenuItem(MonitorState& state, PrinterEntry& entry) {
  if (!state.menu) return;
  // The popup menu is created when the first printer is added and kept for later ones.
  if (!state.printer_menu) {
    state.printer_menu = CreatePopupMenu();
    InsertMenuA(state.menu, kPrinterMenuPosition, MF_BYPOSITION | MF_POPUP,
                reinterpret_cast<UINT_PTR>(state.printer_menu), state.MonresString(kPrinterMenuTitle).c_str());
  }
  // The lowest free command of the sixteen.
  for (UINT id = kFirstPrinterCommand; id <= kLastPrinterCommand; ++id) {
    bool used = false;
    for (const auto& other : state.entries.entries) used = used || other->menu_id == id;
    // When every command in the range is taken, the loop ends without adding an item and the
    // entry's menu_id is unchanged.
    if (used) continue;
    entry.menu_id = id;
    AppendMenuA(state.printer_menu, MF_STRING, id, entry.key);
    DrawMenuBar(state.display);
    return;
  }
}

void RemovePrinterMenuItem(MonitorState& state, PrinterEntry& entry) {
  // A menu_id of 0 means the entry has no item, so there is nothing to remove.
  if (entry.menu_id == 0) return;
  if (state.printer_menu) DeleteMenu(state.printer_menu, entry.menu_id, MF_BYCOMMAND);
  entry.menu_id = 0;
  DrawMenuBar(state.display);
}

}  // namespace trsm::statmon
