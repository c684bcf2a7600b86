// What the status monitor's display window shows, read through the
// automation interface as a user would see it: title, visibility, the status
// page's texts, the progress (its text and the gauge's value), the guidance
// text and the menu's check marks.
#pragma once

#include <platform/win32.h>

#include <string>

namespace trsm::statmon::demo {

struct WindowView {
  bool exists = false;
  bool visible = false;
  bool iconic = false;
  std::string title;
  std::string status_text;   // control 1173
  std::string port_comment;  // control 1171
  std::string page_count;    // control 1176
  std::string progress;      // control 1174
  bool progress_enabled = false;
  int gauge_value = -1;  // -1 while there is no gauge
  bool gauge_visible = false;
};

// The display window of this process, or null.
HWND DisplayWindow();
// The text of a control of the display window ("" when there is none).
std::string ControlText(int id);
// The gauge's value word, or -1 while there is no gauge.
int GaugeValue();
WindowView ReadWindowView();
// Turns to the guidance page, reads its text and turns back to the status page.
std::string ReadGuidanceText();
// Whether the menu item with this command id is checked.
bool MenuChecked(UINT id);

// One line per item, each indented by `indent`, for the demo's output.
std::string DescribeWindowView(const WindowView& view, const std::string& indent = "  ");

}  // namespace trsm::statmon::demo
