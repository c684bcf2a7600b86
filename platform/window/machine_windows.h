// Top-level windows seen by every process of the machine root.
//
// Each process lists its top-level windows (handle, class, title) in
// <root>/windows.db and holds an exclusive lock on
// <root>/.kernel/windows/<pid>.lock for as long as it runs, so rows of a
// process that died are recognised and dropped. A process with listed
// windows receives messages posted to them on an abstract datagram socket
// named after the root and its process id; only processes of the same user
// are heard.
#pragma once

#include <platform/types.h>

#include <string>

namespace trsm::platform::window {

void PublishWindow(HWND window, const std::string& class_name, const std::string& title);
void UpdatePublishedTitle(HWND window, const std::string& title);
void UnpublishWindow(HWND window);

// The first live window of any process with this class and title (either may
// be null to match any), compared without case; null when none.
HWND FindPublishedWindow(const char* class_name, const char* title);
bool IsPublishedWindowAlive(HWND window);
bool PostToOtherProcess(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace trsm::platform::window
