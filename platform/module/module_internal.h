// Loader hooks used by other parts of the platform.
#pragma once

#include <platform/types.h>

#include <string>

namespace trsm::platform {

// Calls every loaded module's entry point with DLL_THREAD_ATTACH or
// DLL_THREAD_DETACH on the calling thread.
void NotifyModulesOfThread(DWORD reason);

// Maps a Windows file name of a module or program to its Linux path under the
// name rule (statcore.dll -> .../statcore.so). Empty when the path has no mapping.
std::string LinuxPathOfModuleFile(const char* windows_path);

}  // namespace trsm::platform
