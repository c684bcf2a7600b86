// Message boxes: each box is a real top-level window (class "#32770", the
// caption as its title) holding its icon, text and buttons as controls, so
// that it can be seen and found, and its text and buttons are recorded. Held boxes run a modal loop of their own until
// answered; the others answer their default button at once.
#include <platform/dialog.h>
#include <platform/error.h>
#include <platform/window.h>

#include "controls/message_box_content.h"
#include "window/message_box.h"
#include "window/window_manager.h"

namespace trsm::platform::window {
namespace {

int DefaultAnswer(UINT type) {
  static constexpr int kButtons[][3] = {
      {IDOK, IDOK, IDOK},          {IDOK, IDCANCEL, IDCANCEL},  {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL},     {IDYES, IDNO, IDNO},         {IDRETRY, IDCANCEL, IDCANCEL},
  };
  UINT kind = type & 0xF;
  if (kind > 5) kind = 0;
  UINT default_button = (type >> 8) & 0x3;
  if (default_button > 2) default_button = 0;
  return kButtons[kind][default_button];
}

int AnswerOf(HWND box) {
  MessageBoxLog& log = TheMessageBoxLog();
  std::lock_guard lock(log.mutex);
  for (const auto& entry : log.boxes)
    if (entry.box == box) return entry.answer;
  return IDCANCEL;  // dropped from the record: treat as dismissed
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
  HWND box = CreateWindowExA(WS_EX_DLGMODALFRAME | ((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0u), "#32770",
                             title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 300,
                             120, owner, nullptr, nullptr, nullptr);
  HWND default_button = box ? controls::FillMessageBox(box, owner, text ? text : "", type) : nullptr;
  {
    std::lock_guard lock(log.mutex);
    if (log.boxes.size() >= kMaxRecordedMessageBoxes) log.boxes.erase(log.boxes.begin());
    log.boxes.push_back(automation::MessageBoxInfo{box, owner, title, text ? text : "", type,
                                                   hold ? 0 : DefaultAnswer(type)});
  }
  if (!hold) {
    if (box) DestroyWindow(box);
    std::lock_guard lock(log.mutex);
    for (auto& entry : log.boxes)
      if (entry.box == box) entry.box = nullptr;
    return DefaultAnswer(type);
  }

  ShowWindow(box, SW_SHOWNORMAL);
  if (default_button) SetFocus(default_button);
  bool owner_was_enabled = owner && IsWindowEnabled(owner);
  if (owner_was_enabled) EnableWindow(owner, FALSE);
  MSG message;
  while (AnswerOf(box) == 0) {
    if (!GetMessageA(&message, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (!IsDialogMessageA(box, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  int answer = AnswerOf(box);
  if (owner_was_enabled) EnableWindow(owner, TRUE);
  DestroyWindow(box);
  {
    std::lock_guard lock(log.mutex);
    for (auto& entry : log.boxes)
      if (entry.box == box) entry.box = nullptr;
  }
  return answer ? answer : IDCANCEL;
}
