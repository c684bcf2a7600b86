// Pictures of the status monitor's window at the demo's steps: PNG files in
// a folder of their own, numbered in step order. When the windows are on a
// real display the demo also pauses after each picture, so that a person
// watching sees every step.
#pragma once

#include <platform/win32.h>

#include <string>

namespace trsm::statmon::demo {

class WindowSnapshots {
 public:
  explicit WindowSnapshots(std::string folder);

  // Saves `window` (the display window when null) as "<n>-<name>.png" and
  // says where; false when it cannot be saved.
  bool Take(const std::string& name, HWND window = nullptr);
  // The guidance page's picture, then back to the status page.
  bool TakeGuidance(const std::string& name);

 private:
  std::string folder_;
  int taken_ = 0;
};

// Presses Cancel Printing, pictures the confirmation and answers it with
// Cancel, so that printing goes on.
bool TakeCancelConfirmation(WindowSnapshots& snapshots, const std::string& name);

}  // namespace trsm::statmon::demo
