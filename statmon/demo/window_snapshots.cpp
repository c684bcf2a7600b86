// Snapshots of the monitor's windows, taken from the demo's thread while
// the monitor runs on its own: each waits until the monitor's thread has
// handled what was sent to it and had time to paint.
#include "window_snapshots.h"

#include <panel/panel_controls.h>
#include <platform/automation.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "statmon_internal.h"
#include "window_view.h"

namespace trsm::statmon::demo {
namespace {

namespace automation = trsm::platform::automation;
using std::chrono::milliseconds;

constexpr milliseconds kPaintWait{3000};
constexpr milliseconds kPaintSettle{150};
// Short enough that the printer, which goes on printing meanwhile, is not outrun.
constexpr milliseconds kLivePause{1000};
constexpr milliseconds kDialogWait{5000};
constexpr int kStatusTab = 0;
constexpr int kGuidanceTab = 1;

// Windows on a real X display are seen by a person, who needs a moment per step.
bool ShownLive() {
  const char* display = std::getenv("DISPLAY");
  const char* back_end = std::getenv("TRSM_DISPLAY");
  if (back_end && std::string(back_end) == "headless") return false;
  return (display && *display) || (back_end && std::string(back_end) == "x11");
}

// Hidden windows keep what they were last asked to paint until shown.
bool NothingToPaint(HWND window) {
  if (!IsWindowVisible(window)) return true;
  if (GetUpdateRect(window, nullptr, FALSE)) return false;
  for (HWND child : automation::Children(window))
    if (!NothingToPaint(child)) return false;
  return true;
}

// The monitor's thread has handled everything sent so far once a message
// sent after it comes back; its paints come when its queue is otherwise
// empty, and the last one is finished a moment after it was taken.
void Settle(HWND window) {
  SendMessageA(window, WM_NULL, 0, 0);
  automation::WaitFor([&] { return NothingToPaint(window); }, kPaintWait);
  std::this_thread::sleep_for(kPaintSettle);
}

}  // namespace

WindowSnapshots::WindowSnapshots(std::string folder) : folder_(std::move(folder)) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
}

bool WindowSnapshots::Take(const std::string& name, HWND window) {
  if (!window) window = DisplayWindow();
  if (!window) return false;
  Settle(window);
  const std::string path = folder_ + "/" + std::to_string(++taken_) + "-" + name + ".png";
  if (!automation::SaveSnapshot(window, path)) {
    std::fprintf(stderr, "trsm-statmon-demo: cannot save the snapshot %s\n", path.c_str());
    return false;
  }
  std::printf("  snapshot: %s\n", path.c_str());
  std::fflush(stdout);
  if (ShownLive()) std::this_thread::sleep_for(kLivePause);
  return true;
}

bool WindowSnapshots::TakeGuidance(const std::string& name) {
  HWND tab = automation::FindControl(DisplayWindow(), kCtlTabControl);
  if (!tab || !automation::SelectTab(tab, kGuidanceTab)) return false;
  const bool taken = Take(name);
  automation::SelectTab(tab, kStatusTab);
  return taken;
}

bool TakeCancelConfirmation(WindowSnapshots& snapshots, const std::string& name) {
  HWND cancel = automation::FindControl(DisplayWindow(), kCtlCancelButton);
  if (!cancel || !automation::Click(cancel)) return false;
  HWND dialog = nullptr;
  // The confirmation is the top-level window owned by the display window.
  const bool opened = automation::WaitFor(
      [&] {
        for (const auto& info : automation::TopLevelWindows())
          if (info.visible && GetWindow(info.window, GW_OWNER) == DisplayWindow()) dialog = info.window;
        return dialog != nullptr;
      },
      kDialogWait);
  if (!opened) return false;
  const bool taken = snapshots.Take(name, dialog);
  HWND keep_printing = automation::FindControl(dialog, IDCANCEL);
  return taken && keep_printing && automation::Click(keep_printing);
}

}  // namespace trsm::statmon::demo
