// Reading the display window through the automation interface.
#include "window_view.h"

#include <platform/automation.h>

#include "statmon_internal.h"

namespace trsm::statmon::demo {
namespace {

namespace automation = trsm::platform::automation;

// Tab indexes in the display window's tab control. The status page is first and the guidance page
// second, the same indexes the snapshots use.
constexpr int kStatusTab = 0;
constexpr int kGuidanceTab = 1;

// Depth-first search that tests each child before its own children. It returns the first
// descendant whose class matches, or null when none does.
HWND FindByClass(HWND window, const std::string& class_name) {
  for (HWND child : automation::Children(window)) {
    if (automation::Describe(child).class_name == class_name) return child;
    if (HWND found = FindByClass(child, class_name)) return found;
  }
  return nullptr;
}

// Null when there is no display window, so ControlText and ReadWindowView report a missing control
// rather than fail.
HWND Control(int id) {
  HWND display = DisplayWindow();
  return display ? automation::FindControl(display, id) : nullptr;
}

// Recurses into popups. `found` tells "item met but unchecked" apart from "not in this submenu",
// so the search stops at the first item with the id even when it is unchecked. It returns false
// when the id is nowhere in the menu.
bool MenuItemChecked(HMENU menu, UINT id, bool& found) {
  for (const automation::MenuItemInfo& item : automation::MenuItems(menu)) {
    if (item.popup) {
      const bool checked = MenuItemChecked(item.popup, id, found);
      if (found) return checked;
    } else if (item.id == static_cast<int>(id)) {
      found = true;
      return item.checked;
    }
  }
  return false;
}

// Drops CR and writes each LF as the two characters \n, so every item stays on one output line.
// For example, "Paper\r\nout" becomes "Paper\nout" with a literal backslash, inside quotes.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r') continue;
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return out + "\"";
}

}  // namespace

// Looked up by window class on every call and never cached, so callers see null once the window
// has gone.
HWND DisplayWindow() { return FindWindowA(kDisplayClass, nullptr); }

std::string ControlText(int id) {
  HWND control = Control(id);
  return control ? automation::Text(control) : std::string();
}

int GaugeValue() {
  HWND gauge = DisplayWindow() ? FindByClass(DisplayWindow(), kGaugeClass) : nullptr;
  // The gauge keeps its value in its window's extra bytes at kGaugeValueOffset.
  return gauge ? static_cast<int>(GetWindowLongA(gauge, kGaugeValueOffset)) : -1;
}

WindowView ReadWindowView() {
  WindowView view;
  HWND display = DisplayWindow();
  // Without a window the view keeps its defaults: exists is false, texts are empty and gauge_value
  // is -1.
  if (!display) return view;
  const automation::WindowInfo info = automation::Describe(display);
  view.exists = true;
  view.visible = info.visible;
  view.iconic = info.iconic;
  view.title = info.title;
  view.status_text = ControlText(kCtlStatusText);
  view.port_comment = ControlText(kCtlPortComment);
  view.page_count = ControlText(kCtlPageCount);
  view.progress = ControlText(kCtlProgressText);
  HWND progress = Control(kCtlProgressText);
  view.progress_enabled = progress && IsWindowEnabled(progress);
  HWND gauge = FindByClass(display, kGaugeClass);
  view.gauge_value = gauge ? static_cast<int>(GetWindowLongA(gauge, kGaugeValueOffset)) : -1;
  view.gauge_visible = gauge && IsWindowVisible(gauge);
  return view;
}

// The guidance text is read with its page selected. The tab is turned back to the status page
// afterwards so later reads of the status controls see the page the demo expects.
std::string ReadGuidanceText() {
  HWND tab = Control(kCtlTabControl);
  if (!tab || !automation::SelectTab(tab, kGuidanceTab)) return {};
  const std::string text = ControlText(kGuidanceText);
  automation::SelectTab(tab, kStatusTab);
  return text;
}

bool MenuChecked(UINT id) {
  HWND display = DisplayWindow();
  bool found = false;
  return display && MenuItemChecked(GetMenu(display), id, found);
}

std::string DescribeWindowView(const WindowView& view, const std::string& indent) {
  // A hidden window is reported as hidden even when iconic. The port comment line appears only
  // when it has text, and a negative gauge value prints as "none".
  if (!view.exists) return indent + "window: none\n";
  std::string text = indent + "window: " + (view.visible ? (view.iconic ? "minimised" : "shown") : "hidden") +
                     ", title " + Quoted(view.title) + "\n";
  text += indent + "status text: " + Quoted(view.status_text) + "\n";
  if (!view.port_comment.empty()) text += indent + "port comment: " + Quoted(view.port_comment) + "\n";
  text += indent + "page count: " + (view.page_count.empty() ? std::string("(none)") : view.page_count) + "\n";
  text += indent + "progress: " + (view.progress.empty() ? std::string("(none)") : view.progress) +
          (view.progress_enabled ? "" : " (greyed)") + ", gauge " +
          (view.gauge_value < 0 ? std::string("none")
                                : std::to_string(view.gauge_value) + (view.gauge_visible ? "" : " (hidden)")) +
          "\n";
  return text;
}

}  // namespace trsm::statmon::demo
