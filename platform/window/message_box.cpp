// Message boxes: each box is a real top-level window (class "#32770", the
// caption as its title) with its icon, text and buttons as child controls,
// shown on the display and modal: its owner is disabled and a loop of its own
// runs until the box is answered, by the user (a button, Enter for the
// default button, Escape or the close button when the box can be cancelled)
// or by the automation. Every box is recorded for the automation.
//
// Only when TRSM_MESSAGE_BOXES=default is set (tests and unattended runs ask
// for it) and the automation does not hold boxes, a box is answered with its
// default button at once, and says so on standard error.
#include <platform/dialog.h>
#include <platform/error.h>
#include <platform/gdi.h>
#include <platform/resource.h>
#include <platform/window.h>

#include "window/message_box.h"
#include "window/window_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

namespace trsm::platform::window {
namespace {

constexpr int kTextId = 0xFFFF;
constexpr int kIconId = 20;

std::vector<int> ButtonsOf(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

int DefaultAnswer(UINT type) {
  std::vector<int> buttons = ButtonsOf(type);
  size_t default_button = (type >> 8) & 0x3;
  return buttons[default_button < buttons.size() ? default_button : 0];
}

// The answer Escape and the close button give, or 0 when the box cannot be
// dismissed that way (it has no Cancel and more than one button).
int CancelAnswer(UINT type) {
  std::vector<int> buttons = ButtonsOf(type);
  for (int button : buttons)
    if (button == IDCANCEL) return IDCANCEL;
  return buttons.size() == 1 ? buttons[0] : 0;
}

const char* ButtonText(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    default: return "";
  }
}

LPCSTR IconOf(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONHAND: return IDI_ERROR;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_WARNING;
    case MB_ICONASTERISK: return IDI_INFORMATION;
    default: return nullptr;
  }
}

bool AnswersAtOnce() {
  const char* setting = std::getenv("TRSM_MESSAGE_BOXES");
  return setting && std::strcmp(setting, "default") == 0;
}

void Answer(HWND box, int answer) {
  MessageBoxLog& log = TheMessageBoxLog();
  std::lock_guard lock(log.mutex);
  for (auto& entry : log.boxes)
    if (entry.box == box && entry.answer == 0) entry.answer = answer;
}

int AnswerOf(HWND box) {
  MessageBoxLog& log = TheMessageBoxLog();
  std::lock_guard lock(log.mutex);
  for (const auto& entry : log.boxes)
    if (entry.box == box) return entry.answer;
  return IDCANCEL;  // dropped from the record: treat as dismissed
}

UINT TypeOf(HWND box) {
  MessageBoxLog& log = TheMessageBoxLog();
  std::lock_guard lock(log.mutex);
  for (const auto& entry : log.boxes)
    if (entry.box == box) return entry.type;
  return MB_OK;
}

LRESULT CALLBACK BoxProcedure(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) != kTextId && LOWORD(wparam) != kIconId) Answer(box, LOWORD(wparam));
      return 0;
    case WM_CLOSE:
      if (int cancel = CancelAnswer(TypeOf(box))) Answer(box, cancel);
      return 0;
    default: return DefDlgProcA(box, message, wparam, lparam);
  }
}

// Where the box's parts go: the text wraps at a readable width, the icon sits
// at its left, the buttons centred in a row below. Sizes in pixels.
struct BoxLayout {
  SIZE client;
  RECT icon;
  RECT text;
  std::vector<RECT> buttons;
};

BoxLayout LayOutMessageBox(const std::string& text, UINT type, size_t button_count) {
  constexpr int kMargin = 12, kIcon = 32, kGap = 12, kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 8;
  constexpr int kTextWidth = 360;
  BoxLayout layout{};
  RECT measured{0, 0, kTextWidth, 0};
  HDC screen = GetDC(nullptr);
  HGDIOBJ old_font = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
  DrawTextA(screen, text.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(screen, old_font);
  ReleaseDC(nullptr, screen);
  const bool has_icon = IconOf(type) != nullptr;
  const int text_left = kMargin + (has_icon ? kIcon + kGap : 0);
  const int body_height = std::max<int>(measured.bottom, has_icon ? kIcon : 0);
  layout.icon = has_icon ? RECT{kMargin, kMargin, kMargin + kIcon, kMargin + kIcon} : RECT{};
  const int text_top = kMargin + (body_height - measured.bottom) / 2;
  layout.text = RECT{text_left, text_top, text_left + measured.right, text_top + measured.bottom};
  const int row_width = static_cast<int>(button_count) * (kButtonWidth + kButtonGap) - kButtonGap;
  const int width = std::max<int>(text_left + measured.right + kMargin, row_width + 2 * kMargin);
  const int row_top = kMargin + body_height + kGap;
  int left = (width - row_width) / 2;
  for (size_t i = 0; i < button_count; ++i, left += kButtonWidth + kButtonGap)
    layout.buttons.push_back(RECT{left, row_top, left + kButtonWidth, row_top + kButtonHeight});
  layout.client = SIZE{width, row_top + kButtonHeight + kMargin};
  return layout;
}

HWND CreateBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD ex_style = WS_EX_DLGMODALFRAME | ((type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0u);
  std::vector<int> buttons = ButtonsOf(type);
  BoxLayout layout = LayOutMessageBox(text, type, buttons.size());
  RECT frame{0, 0, layout.client.cx, layout.client.cy};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Centred on the owner, or on the screen.
  RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &around);
  const int x = std::max<int>(0, (around.left + around.right - width) / 2);
  const int y = std::max<int>(0, (around.top + around.bottom - height) / 2);
  HWND box = CreateWindowExA(ex_style, "#32770", caption.c_str(), style, x, y, width, height, owner, nullptr,
                             nullptr, nullptr);
  if (!box) return nullptr;
  SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoxProcedure));
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  auto add = [&](const char* class_name, const char* title, DWORD child_style, const RECT& at, int id) {
    HWND child = CreateWindowExA(0, class_name, title, WS_CHILD | WS_VISIBLE | child_style, at.left, at.top,
                                 at.right - at.left, at.bottom - at.top, box,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
  };
  if (LPCSTR icon = IconOf(type)) {
    HWND picture = add("Static", "", SS_ICON, layout.icon, kIconId);
    SendMessageA(picture, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, icon)), 0);
  }
  add("Static", text.c_str(), SS_LEFT, layout.text, kTextId);
  const int default_answer = DefaultAnswer(type);
  for (size_t i = 0; i < buttons.size(); ++i) {
    HWND button = add("Button", ButtonText(buttons[i]),
                      WS_TABSTOP | (buttons[i] == default_answer ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                      layout.buttons[i], buttons[i]);
    if (buttons[i] == default_answer) SetFocus(button);
  }
  return box;
}

// Enter gives the default button, Escape the cancelling answer; both from
// anywhere in the box.
bool HandleBoxKey(HWND box, const MSG& message, UINT type) {
  if (message.message != WM_KEYDOWN || (message.hwnd != box && !IsChild(box, message.hwnd))) return false;
  if (message.wParam == VK_RETURN) {
    HWND focus = GetFocus();
    int focused = IsChild(box, focus) ? GetDlgCtrlID(focus) : 0;
    std::vector<int> buttons = ButtonsOf(type);
    bool on_button = std::find(buttons.begin(), buttons.end(), focused) != buttons.end();
    Answer(box, on_button ? focused : DefaultAnswer(type));
    return true;
  }
  if (message.wParam == VK_ESCAPE) {
    if (int cancel = CancelAnswer(type)) Answer(box, cancel);
    return true;
  }
  return false;
}

void Forget(HWND box) {
  MessageBoxLog& log = TheMessageBoxLog();
  std::lock_guard lock(log.mutex);
  for (auto& entry : log.boxes)
    if (entry.box == box) entry.box = nullptr;
}

void Record(const automation::MessageBoxInfo& info) {
  MessageBoxLog& log = TheMessageBoxLog();
  std::lock_guard lock(log.mutex);
  if (log.boxes.size() >= kMaxRecordedMessageBoxes) log.boxes.erase(log.boxes.begin());
  log.boxes.push_back(info);
}

}  // namespace

MessageBoxLog& TheMessageBoxLog() {
  static MessageBoxLog* log = new MessageBoxLog;
  return *log;
}

}  // namespace trsm::platform::window

using namespace trsm::platform;
using namespace trsm::platform::window;

extern "C" int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  MessageBoxLog& log = TheMessageBoxLog();
  bool hold;
  {
    std::lock_guard lock(log.mutex);
    hold = log.hold;
  }
  const std::string title = caption ? caption : "Error";
  const std::string body = text ? text : "";
  if (!hold && AnswersAtOnce()) {
    const int answer = DefaultAnswer(type);
    Record(automation::MessageBoxInfo{nullptr, owner, title, body, type, answer});
    std::fprintf(stderr, "message box answered with its default button (%d): %s: %s\n", answer, title.c_str(),
                 body.c_str());
    return answer;
  }

  HWND box = CreateBox(owner, body, title, type);
  if (!box) return 0;
  Record(automation::MessageBoxInfo{box, owner, title, body, type, 0});
  bool owner_was_enabled = owner && IsWindowEnabled(owner);
  if (owner_was_enabled) EnableWindow(owner, FALSE);
  ShowWindow(box, SW_SHOWNORMAL);
  if (HWND focus = GetDlgItem(box, DefaultAnswer(type))) SetFocus(focus);
  MSG message;
  while (AnswerOf(box) == 0) {
    if (!GetMessageA(&message, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for the caller's own loop
      break;
    }
    if (HandleBoxKey(box, message, type)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  int answer = AnswerOf(box);
  if (owner_was_enabled) EnableWindow(owner, TRUE);
  DestroyWindow(box);
  Forget(box);
  if (owner_was_enabled) SetActiveWindow(owner);
  return answer ? answer : IDCANCEL;
}
