// Modules: loading libraries by their Windows names, exports by name, the
// attach/detach entry point, and the program's own command line.
//
// `name.dll` is the file `name.so`, `name.exe` the file `name`; a bare name is
// looked for in the system directory, then the Windows directory. A module
// may export the entry point
//     extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
// LoadLibraryA calls it with DLL_PROCESS_ATTACH on the first load and fails
// (ERROR_DLL_INIT_FAILED) when it answers FALSE; FreeLibrary calls it with
// DLL_PROCESS_DETACH on the last release. Threads made by CreateThread call
// it with DLL_THREAD_ATTACH and DLL_THREAD_DETACH.
#pragma once

#include <platform/types.h>

#include <string>

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

typedef BOOL(WINAPI* TrsmDllEntryPoint)(HINSTANCE module, DWORD reason, LPVOID reserved);

extern "C" {
TRSM_API HMODULE WINAPI LoadLibraryA(LPCSTR file_name);
TRSM_API BOOL WINAPI FreeLibrary(HMODULE module);
// Names only: an ordinal (a value below 0x10000) finds nothing.
TRSM_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR proc_name);
// NULL gives the program itself.
TRSM_API HMODULE WINAPI GetModuleHandleA(LPCSTR module_name);
// Answers the Windows spelling of the file (C:\WINDOWS\SYSTEM\statcore.dll).
TRSM_API DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// The whole command line: program name, a blank, then the arguments as one string.
TRSM_API LPSTR WINAPI GetCommandLineA();
}

namespace trsm::platform {

// The Linux file of a loaded module (for the resource and version readers);
// empty for a handle that names no module. A copy, so a module freed by
// another thread meanwhile leaves it valid.
TRSM_API std::string ModuleLinuxPath(HMODULE module);

// Records the program's arguments (argv[1..] joined by single blanks) as the
// command-line tail. Called by the WinMain shim before WinMain runs.
TRSM_API void SetProgramArguments(int argc, char** argv);

// The tail after the program name (WinMain's lpCmdLine).
TRSM_API const char* ProgramCommandTail();

}  // namespace trsm::platform
