// The inside of a message box. Its controls are ordinary static and button
// controls, so the box paints, takes the mouse and answers the dialog keys
// (Enter, Escape, Tab, arrows) like any dialog.
#include "controls/message_box_content.h"

#include <platform/automation.h>
#include <platform/dialog.h>
#include <platform/gdi.h>
#include <platform/resource.h>

#include "window/window_manager.h"

#include <algorithm>

namespace trsm::platform::controls {
namespace {

// Fills an existing dialog-class window as a message box. It first records a new font in the
// window's dialog state, stores the type in DWLP_USER and installs MessageBoxProc. It then creates
// an optional icon, word-wrapped text and a centred row of buttons, and sizes and centres the
// window around them. Button set, default button and cancel answer all derive from the same type
// bits, so the procedure and the layout agree on which ids exist.
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kMaximumTextWidth = 360;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 8;
constexpr int kTextToButtons = 14;
constexpr int kFontHeight = -12;  // 9 points at 96 dots per inch
constexpr int kTextId = 0xFFFF;
constexpr int kIconId = 0x14;

// Only the icon bits are read; any other value there gives no icon.
LPCSTR IconOf(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONHAND: return IDI_ERROR;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_WARNING;
    case MB_ICONASTERISK: return IDI_INFORMATION;
    default: return nullptr;
  }
}

INT_PTR CALLBACK MessageBoxProc(HWND box, UINT message, WPARAM wparam, LPARAM) {
  if (message != WM_COMMAND) return FALSE;
  // Each WM_COMMAND is read as an answer by control id; after the cancel mapping, an answer of 0
  // or an id with no control is dropped, yet the message is still reported handled.
  int answer = LOWORD(wparam);
  const UINT type = static_cast<UINT>(GetWindowLongPtrA(box, DWLP_USER));
  // Escape and the close button send IDCANCEL, which only some boxes have.
  if (answer == IDCANCEL) answer = MessageBoxCancelAnswer(type);
  if (answer && GetDlgItem(box, answer)) automation::AnswerMessageBox(box, answer);
  return TRUE;
}

SIZE MeasureText(HWND box, HFONT font, const std::string& text) {
  // The width starts at the maximum so text wraps there and only the height grows; short text
  // comes back narrower.
  RECT rect{0, 0, kMaximumTextWidth, 0};
  HDC dc = GetDC(box);
  // Without a context the layout assumes full width and icon height.
  if (!dc) return SIZE{kMaximumTextWidth, kIconSize};
  HGDIOBJ previous = SelectObject(dc, font);
  DrawTextA(dc, text.c_str(), -1, &rect, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS | DT_CALCRECT);
  SelectObject(dc, previous);
  ReleaseDC(box, dc);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Each child gets WS_CHILD | WS_VISIBLE and the box's font; its id travels in the menu argument.
HWND Child(HWND box, const char* class_name, const char* text, DWORD style, const RECT& at, int id, HFONT font) {
  HWND child = CreateWindowExA(0, class_name, text, WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                               at.right - at.left, at.bottom - at.top, box,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  if (child) SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

void Centre(HWND box, HWND owner, int width, int height) {
  // Centres over a visible owner, else over the screen; x and y are clamped at 0, so a box larger
  // than its owner never gets a negative position.
  RECT over{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &over);
  const int x = std::max<int>(0, over.left + (over.right - over.left - width) / 2);
  const int y = std::max<int>(0, over.top + (over.bottom - over.top - height) / 2);
  SetWindowPos(box, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

std::vector<MessageBoxButton> MessageBoxButtons(UINT type) {
  // The low four bits pick the set; unlisted values give a lone OK.
  switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
  }
}

int DefaultMessageBoxButton(UINT type) {
  const auto buttons = MessageBoxButtons(type);
  // Bits 8 and 9 give an index, clamped to the last button: MB_YESNO | MB_DEFBUTTON3 asks for
  // index 2 and gets IDNO.
  const size_t index = std::min<size_t>((type >> 8) & 0x3, buttons.size() - 1);
  return buttons[index].id;
}

int MessageBoxCancelAnswer(UINT type) {
  // A box with Cancel cancels, an OK-only box answers IDOK, and any other, such as MB_YESNO, gives
  // 0, so Escape does nothing.
  for (const MessageBoxButton& button : MessageBoxButtons(type))
    if (button.id == IDCANCEL) return IDCANCEL;
  return (type & 0xF) == MB_OK ? IDOK : 0;
}

HWND FillMessageBox(HWND box, HWND owner, const std::string& text, UINT type) {
  HFONT font = CreateFontA(kFontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Sans");
  {
    // The box frees its font with its dialog state.
    window::WindowManager& manager = window::WindowManager::Get();
    // The font is stored under the manager's lock; for an unmanaged window the font is freed and
    // nothing is built.
    window::Lock lock(manager.lock());
    window::Window* window = manager.Find(box);
    if (!window) {
      DeleteObject(font);
      return nullptr;
    }
    window->dialog = window::DialogState{};
    window->dialog->font = font;
  }
  SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // MessageBoxProc reads this back to map IDCANCEL.
  SetWindowLongPtrA(box, DWLP_USER, static_cast<LONG_PTR>(type));
  SetWindowLongPtrA(box, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(MessageBoxProc));

  const LPCSTR icon_name = IconOf(type);
  const SIZE text_size = MeasureText(box, font, text);
  // Example: a 200 by 16 text with an icon starts at x 56; the icon is taller, so body_height is
  // 32 and text_top is 12 + (32 - 16) / 2 = 20.
  const int text_left = kMargin + (icon_name ? kIconSize + kMargin : 0);
  const int body_height = std::max<int>(text_size.cy, icon_name ? kIconSize : 0);
  if (icon_name) {
    HWND icon = Child(box, "Static", "", SS_ICON, RECT{kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize},
                      kIconId, font);
    if (icon) SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, icon_name)), 0);
  }
  // The text is centred on the icon when it is the shorter of the two.
  const int text_top = kMargin + (body_height - text_size.cy) / 2;
  Child(box, "Static", text.c_str(), SS_LEFT | SS_NOPREFIX,
        RECT{text_left, text_top, text_left + text_size.cx, text_top + text_size.cy}, kTextId, font);

  const auto buttons = MessageBoxButtons(type);
  const int row_width = static_cast<int>(buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
  // Continuing with two buttons: row_width is 2 * 83 - 8 = 158, client_width is max(268, 182) =
  // 268, and the row starts at x 55, y 58.
  const int client_width = std::max(text_left + static_cast<int>(text_size.cx) + kMargin, row_width + 2 * kMargin);
  const int row_top = kMargin + body_height + kTextToButtons;
  const int default_id = DefaultMessageBoxButton(type);
  int left = (client_width - row_width) / 2;
  HWND focus = nullptr;
  for (const MessageBoxButton& button : buttons) {
    const bool is_default = button.id == default_id;
    HWND control = Child(box, "Button", button.label,
                         WS_TABSTOP | (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                             (&button == &buttons.front() ? WS_GROUP : 0u),
                         RECT{left, row_top, left + kButtonWidth, row_top + kButtonHeight}, button.id, font);
    if (is_default) focus = control;
    left += kButtonWidth + kButtonGap;
  }
  RECT frame{0, 0, client_width, row_top + kButtonHeight + kMargin};
  // Converts the client size to a window size for the box's own styles, with no menu.
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(box, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(box, GWL_EXSTYLE)));
  Centre(box, owner, frame.right - frame.left, frame.bottom - frame.top);
  // Null if the default button could not be created.
  return focus;
}

}  // namespace trsm::platform::controls
