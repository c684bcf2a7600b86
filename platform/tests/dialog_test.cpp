// Dialogs from templates: creation in dialog units, WM_INITDIALOG and the
// focus, check boxes, keyboard navigation through IsDialogMessageA, modal
// dialogs, and menus loaded from the same resources.
#include <platform/automation.h>
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using trsm::testing::ScopedMachine;
namespace automation = trsm::platform::automation;

// These are globals because a plain dialog procedure has no object to keep state in. Each test
// clears g_commands before use.
std::vector<int> g_commands;
LPARAM g_init_parameter = 0;

// Enables OK (262) while at least one of the boxes 264 and 265 is checked.
INT_PTR CALLBACK StatusPage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // lparam is the last argument of CreateDialogParamA. Answering TRUE has the dialog manager
    // focus the first tab stop.
    case WM_INITDIALOG: g_init_parameter = lparam; return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wparam);
      g_commands.push_back(id);
      if (id == 264 || id == 265)
        EnableWindow(GetDlgItem(dialog, 262), IsDlgButtonChecked(dialog, 264) || IsDlgButtonChecked(dialog, 265));
      // Both ids end the dialog with the id as its result, so a modal caller can tell OK from
      // cancel.
      if (id == 262 || id == IDCANCEL) EndDialog(dialog, id);
      return TRUE;
    }
    // FALSE hands every other message to the default dialog handling.
    default: return FALSE;
  }
}

class DialogTest : public ::testing::Test {
 protected:
  void Pump(HWND dialog) {
    MSG message;
    // The queue is drained without blocking. IsDialogMessageA gets each message first, so Tab,
    // Enter, Escape and Space become dialog navigation instead of reaching the control.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageA(dialog, &message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
  }
  void Press(HWND dialog, int key, bool shift = false) {
    // The key goes to whichever window has the focus, and the pump lets the dialog manager act
    // before the test checks the result.
    automation::PressKey(GetFocus(), key, shift);
    Pump(dialog);
  }
  ScopedMachine machine_;
};

TEST_F(DialogTest, ATemplateBecomesADialogWithItsControls) {
  g_commands.clear();
  HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1031), nullptr, StatusPage, 1234);
  ASSERT_NE(dialog, nullptr) << GetLastError();
  EXPECT_EQ(g_init_parameter, 1234);
  EXPECT_EQ(automation::Text(dialog), "Status");
  char text[32];
  EXPECT_EQ(GetDlgItemTextA(dialog, 1173, text, sizeof text), 5u);
  EXPECT_STREQ(text, "Ready");
  RECT client;
  GetClientRect(dialog, &client);
  // Dialog units scale by a quarter of the base width and an eighth of the base height. With base
  // units of 6 by 13, the 200 by 120 template becomes 300 by 195 pixels.
  EXPECT_EQ(client.right, 200 * 6 / 4);
  EXPECT_EQ(client.bottom, 120 * 13 / 8);
  RECT button;
  GetWindowRect(GetDlgItem(dialog, 264), &button);
  EXPECT_EQ(button.right - button.left, 80 * 6 / 4);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 264)) << "WM_INITDIALOG answered TRUE: the first tab stop";
  // OK starts disabled because neither check box is checked yet.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 262)));
  EXPECT_EQ(GetWindowLongPtrA(dialog, DWLP_DLGPROC), reinterpret_cast<LONG_PTR>(StatusPage));
  SetWindowLongPtrA(dialog, DWLP_USER, 0x5151);
  EXPECT_EQ(GetWindowLongPtrA(dialog, DWLP_USER), 0x5151);
  // Click refuses a window that is not shown, so it must fail before ShowWindow.
  EXPECT_FALSE(automation::Click(GetDlgItem(dialog, 265))) << "not shown yet";
  ShowWindow(dialog, SW_SHOWNORMAL);

  EXPECT_TRUE(automation::Click(GetDlgItem(dialog, 265)));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 265), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 262)));
  EXPECT_TRUE(automation::Click(GetDlgItem(dialog, 265)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 262)));
  // Each click sends exactly one WM_COMMAND with the box's id.
  EXPECT_EQ(g_commands, (std::vector<int>{265, 265}));
  DestroyWindow(dialog);

  // No template has id 4242, so no dialog is made.
  EXPECT_EQ(CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(4242), nullptr, StatusPage, 0), nullptr);
}

TEST_F(DialogTest, TabEnterAndEscapeAreHandledByTheDialogManager) {
  g_commands.clear();
  HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1031), nullptr, StatusPage, 0);
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOWNORMAL);
  SetFocus(GetDlgItem(dialog, 264));
  Press(dialog, VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 265));
  Press(dialog, VK_TAB);
  // The tab order runs 264, 265, then skips the disabled 262 and lands on 2.
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 2)) << "the disabled OK button is skipped";
  Press(dialog, VK_TAB, true);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 265));

  Press(dialog, VK_SPACE);  // a space on a check box clicks it
  EXPECT_EQ(IsDlgButtonChecked(dialog, 265), static_cast<UINT>(BST_CHECKED));
  Press(dialog, VK_RETURN);  // Enter presses the default button, enabled now
  EXPECT_EQ(g_commands, (std::vector<int>{265, 262}));
  EXPECT_FALSE(IsWindowVisible(dialog)) << "EndDialog hides it";
  DestroyWindow(dialog);

  dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1031), nullptr, StatusPage, 0);
  g_commands.clear();
  // Escape still yields IDCANCEL on a dialog that was never shown, because the focus was set by
  // WM_INITDIALOG.
  Press(dialog, VK_ESCAPE);
  EXPECT_EQ(g_commands, (std::vector<int>{IDCANCEL}));
  DestroyWindow(dialog);
}

TEST_F(DialogTest, AModalDialogDisablesItsOwnerUntilItEnds) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.lpszClassName = "Owner";
  RegisterClassA(&window_class);
  HWND owner = CreateWindowExA(0, "Owner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
  // These are statics because a lambda without captures is needed to convert to a DLGPROC, and
  // statics are reachable without a capture.
  static HWND s_owner = owner;
  static bool s_owner_was_enabled = true;
  INT_PTR result = DialogBoxParamA(
      GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1303), owner,
      [](HWND dialog, UINT message, WPARAM wparam, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
          SetDlgItemTextA(dialog, 187, "Version 5.40");
          // The 20 ms timer fires inside the modal loop, so the owner's state is sampled while the
          // dialog is up.
          SetTimer(dialog, 1, 20, nullptr);
          return TRUE;
        }
        if (message == WM_TIMER) {
          s_owner_was_enabled = IsWindowEnabled(s_owner);
          // Posting sends the end through the modal loop instead of ending the dialog from inside
          // the timer message.
          PostMessageA(dialog, WM_COMMAND, IDOK, 0);
          return TRUE;
        }
        if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
          EndDialog(dialog, 42);
          return TRUE;
        }
        return FALSE;
      },
      0);
  EXPECT_EQ(result, 42);
  // The owner was disabled while the dialog ran and is enabled again once DialogBoxParamA returns.
  EXPECT_FALSE(s_owner_was_enabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // "#32770" is the window class of dialogs, so no dialog titled About remains.
  EXPECT_EQ(FindWindowA("#32770", "About"), nullptr) << "the dialog is gone";
  DestroyWindow(owner);
  UnregisterClassA("Owner", nullptr);
}

// A template in a module loaded from the system directory, with a control
// of a class the program registers: without the class there is no dialog.
TEST_F(DialogTest, TemplatesOfALoadedModuleNeedTheirControlClasses) {
  // The module is installed under its Linux name and loaded under its Windows name, as the module
  // name rule maps .so to .dll.
  machine_.Install(TRSM_BUILT_MODULE("resource_probe"), "resource_probe.so");
  HMODULE module = LoadLibraryA("resource_probe.dll");
  ASSERT_NE(module, nullptr);
  // With ProbeCustom not registered yet, a control cannot be made, so creation fails even though a
  // null dialog procedure is allowed.
  EXPECT_EQ(CreateDialogParamA(module, MAKEINTRESOURCEA(500), nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr) << "the half-made dialog was destroyed";

  WNDCLASSA custom{};
  custom.lpfnWndProc = DefWindowProcA;
  custom.lpszClassName = "ProbeCustom";
  ASSERT_NE(RegisterClassA(&custom), 0);
  HWND dialog = CreateDialogParamA(module, MAKEINTRESOURCEA(500), nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(automation::Text(GetDlgItem(dialog, 187)), "Some text");
  char class_name[32];
  GetClassNameA(GetDlgItem(dialog, 7), class_name, sizeof class_name);
  EXPECT_STREQ(class_name, "ProbeCustom");
  DestroyWindow(dialog);
  UnregisterClassA("ProbeCustom", nullptr);
  FreeLibrary(module);
}

TEST_F(DialogTest, MenusLoadFromTheSameResources) {
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1035));
  ASSERT_NE(menu, nullptr);
  // MenuItems lists the top-level items; a popup's items come from a second call on its handle.
  auto items = automation::MenuItems(menu);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "&Settings");
  EXPECT_EQ(items[1].id, 1214);
  auto settings = automation::MenuItems(items[0].popup);
  ASSERT_EQ(settings.size(), 3u);
  EXPECT_TRUE(settings[0].checked);
  EXPECT_TRUE(settings[1].separator);
  EXPECT_TRUE(settings[2].grayed);
  // MF_BYCOMMAND finds an item by its id, also inside popups.
  EXPECT_EQ(GetMenuState(menu, 1219, MF_BYCOMMAND), MF_GRAYED);
  // The resources have no menu 9, so loading it fails.
  EXPECT_EQ(LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(9)), nullptr);
  DestroyMenu(menu);
}

}  // namespace
