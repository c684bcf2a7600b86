// What a message box holds: its icon, its text and a row of buttons, laid
// out around the text and answered by the buttons and the dialog keys.
#pragma once

#include <platform/window.h>

#include <string>
#include <vector>

namespace trsm::platform::controls {

struct MessageBoxButton {
  int id;
  const char* label;
};

// The buttons of a box type (MB_OK ... MB_RETRYCANCEL), left to right.
std::vector<MessageBoxButton> MessageBoxButtons(UINT type);
// The button that starts with the focus and the default style (MB_DEFBUTTONn).
int DefaultMessageBoxButton(UINT type);
// The answer of Escape and the close button; 0 when the box has no way out
// but its buttons.
int MessageBoxCancelAnswer(UINT type);

// Gives `box` (a dialog-class window) its font, icon, text and buttons,
// sizes it around them and centres it over its owner, or the screen. Each
// button answers the box (automation's AnswerMessageBox) with its id.
// Answers the default button, which takes the focus once the box is shown.
HWND FillMessageBox(HWND box, HWND owner, const std::string& text, UINT type);

}  // namespace trsm::platform::controls
