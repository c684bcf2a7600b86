// Loading modules by their Windows names, with reference counts and the
// attach/detach entry point.
#include <platform/error.h>
#include <platform/file.h>
#include <platform/machine.h>
#include <platform/module.h>

#include "core/last_error.h"
#include "module/module_internal.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace trsm::platform {
namespace {

// One loaded library or the program itself. references counts LoadLibraryA calls not yet matched
// by FreeLibrary.
struct Module {
  std::string linux_path;     // as opened, absolute
  // With symlinks resolved, two spellings of one file share a single entry.
  std::string identity;       // canonical path, to recognise a second load
  std::string windows_path;   // the Windows spelling
  void* library = nullptr;    // dlopen handle
  TrsmDllEntryPoint entry = nullptr;
  // For the program this stays 0 and is never changed.
  int references = 0;
  bool is_program = false;
};

struct Loader {
  // Recursive because an entry point may itself load libraries.
  std::recursive_mutex lock;
  std::vector<std::unique_ptr<Module>> modules;
  // Created on first use by ProgramModule and never removed.
  Module* program = nullptr;
  std::string command_tail;
  std::string command_line;
};

Loader& TheLoader() {
  // Allocated and never deleted, so the loader stays usable for as long as the process runs.
  static Loader* loader = new Loader;
  return *loader;
}

// A handle is the Module's address. Lookups compare it against the list before using it.
HMODULE AsHandle(Module* module) { return reinterpret_cast<HMODULE>(module); }

std::string FileName(const std::string& path) {
  auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  // When realpath fails, the path is kept as given.
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

Module* ProgramModule(Loader& loader) {
  if (!loader.program) {
    auto module = std::make_unique<Module>();
    std::error_code error;
    module->linux_path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    module->identity = module->linux_path;
    module->windows_path = WindowsModuleFileName(WindowsPathFromLinux(module->linux_path));
    // dlopen(nullptr) gives a handle to the program's global symbols, which GetProcAddress
    // searches.
    module->library = ::dlopen(nullptr, RTLD_NOW);
    module->is_program = true;
    loader.program = module.get();
    loader.modules.push_back(std::move(module));
  }
  return loader.program;
}

Module* FindByHandle(Loader& loader, HMODULE handle) {
  // A null handle means the program.
  if (!handle) return ProgramModule(loader);
  for (auto& module : loader.modules)
    if (AsHandle(module.get()) == handle) return module.get();
  return nullptr;
}

// A bare name is looked for in the system directory, then the Windows
// directory, then the current directory.
std::string ResolveModulePath(const char* file_name) {
  std::string name = file_name;
  if (name.find_first_of("\\/") == std::string::npos) {
    // "kernel32" becomes "kernel32.dll"; a name that contains any dot is kept as given.
    if (name.find('.') == std::string::npos) name += ".dll";
    std::string linux_name = LinuxModuleFileName(name);
    // The empty prefix leaves the name relative to the current directory.
    for (const char* dir : {"C:\\WINDOWS\\SYSTEM\\", "C:\\WINDOWS\\", ""}) {
      std::string candidate = LinuxPathOfModuleFile((std::string(dir) + name).c_str());
      if (!candidate.empty() && IsRegularFile(candidate)) return candidate;
    }
    // An empty result means not found; LoadLibraryA turns it into ERROR_MOD_NOT_FOUND.
    return {};
  }
  return LinuxPathOfModuleFile(file_name);
}

void RemoveModule(Loader& loader, Module* module) {
  auto it = std::find_if(loader.modules.begin(), loader.modules.end(),
                         [&](const auto& entry) { return entry.get() == module; });
  // Erasing destroys the Module, so callers copy what they still need, such as library, first.
  if (it != loader.modules.end()) loader.modules.erase(it);
}

// The link-map name of a library, to tell its own symbols from its dependencies'.
std::string LinkMapName(void* library) {
  link_map* map = nullptr;
  if (::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  return map->l_name;
}

}  // namespace

std::string LinuxPathOfModuleFile(const char* windows_path) {
  std::string path = windows_path;
  auto slash = path.find_last_of("\\/");
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // "C:\X\a.dll" splits into "C:\X\" and "a.dll", and only the file part is translated. The result
  // is empty when the path has no Linux mapping.
  auto mapped = LinuxPathFromWindows(dir + LinuxModuleFileName(name));
  return mapped ? *mapped : std::string();
}

void NotifyModulesOfThread(DWORD reason) {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  std::vector<std::pair<HMODULE, TrsmDllEntryPoint>> entries;
  // Entries are copied first, because an entry point may load or free libraries and change the
  // list during the loop.
  for (auto& module : loader.modules)
    if (module->entry) entries.emplace_back(AsHandle(module.get()), module->entry);
  for (auto& [handle, entry] : entries) entry(handle, reason, nullptr);
}

std::string ModuleLinuxPath(HMODULE handle) {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  Module* module = FindByHandle(loader, handle);
  return module ? module->linux_path : std::string();
}

void SetProgramArguments(int argc, char** argv) {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  loader.command_tail = tail;
  // The program module is created if needed, so its Windows path can head the command line.
  std::string program = ProgramModule(loader)->windows_path;
  // Quoted so a path with spaces stays one argument: C:\My Apps\a.exe with -x becomes "C:\My
  // Apps\a.exe" -x.
  if (program.find(' ') != std::string::npos) program = "\"" + program + "\"";
  loader.command_line = tail.empty() ? program : program + " " + tail;
}

const char* ProgramCommandTail() {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  // The pointer stays valid until the next SetProgramArguments replaces the string.
  return loader.command_tail.c_str();
}

}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR file_name) {
  if (!file_name || !*file_name) return FailWith(ERROR_INVALID_PARAMETER, HMODULE{});
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);

  std::string path = ResolveModulePath(file_name);
  if (path.empty() || !IsRegularFile(path)) return FailWith(ERROR_MOD_NOT_FOUND, HMODULE{});
  // Repeated loads are recognised by canonical path, whatever the spelling.
  std::string identity = Canonical(path);
  for (auto& module : loader.modules) {
    if (module->identity == identity) {
      // Loading the program's own file returns its handle without counting.
      if (!module->is_program) ++module->references;
      return AsHandle(module.get());
    }
  }

  // RTLD_LOCAL keeps each module's symbols out of the global scope, so they are reached only
  // through its own handle.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return FailWith(ERROR_BAD_EXE_FORMAT, HMODULE{});

  auto owned = std::make_unique<Module>();
  Module* module = owned.get();
  module->linux_path = std::filesystem::absolute(path).lexically_normal().string();
  module->identity = identity;
  module->windows_path = WindowsModuleFileName(WindowsPathFromLinux(module->linux_path));
  module->library = library;
  module->references = 1;
  // Only the module's own entry point counts, not one found in a dependency.
  if (void* entry = ::dlsym(library, "DllMain")) {
    Dl_info info{};
    // dlsym also searches dependencies. Comparing the defining object with the library's link-map
    // name keeps a DllMain from another library from being used.
    if (::dladdr(entry, &info) && info.dli_fname && LinkMapName(library) == info.dli_fname)
      module->entry = reinterpret_cast<TrsmDllEntryPoint>(entry);
  }
  // Listed before attach, so calls made from the entry point already find this module.
  loader.modules.push_back(std::move(owned));

  // A FALSE from attach undoes the load: detach is still called, then the entry is removed and the
  // library closed.
  if (module->entry && !module->entry(AsHandle(module), DLL_PROCESS_ATTACH, nullptr)) {
    module->entry(AsHandle(module), DLL_PROCESS_DETACH, nullptr);
    RemoveModule(loader, module);
    ::dlclose(library);
    return FailWith(ERROR_DLL_INIT_FAILED, HMODULE{});
  }
  SetLastError(ERROR_SUCCESS);
  return AsHandle(module);
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE handle) {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  // Here a null handle fails instead of meaning the program.
  Module* module = handle ? FindByHandle(loader, handle) : nullptr;
  if (!module) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  // The program is never unloaded, yet freeing it still succeeds.
  if (module->is_program) return TRUE;
  if (--module->references > 0) return TRUE;
  // Detach runs before dlclose, while the library's code is still mapped.
  if (module->entry) module->entry(handle, DLL_PROCESS_DETACH, nullptr);
  // Copied because RemoveModule destroys the Module.
  void* library = module->library;
  RemoveModule(loader, module);
  ::dlclose(library);
  return TRUE;
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE handle, LPCSTR proc_name) {
  // Any pointer value below 0x10000 fails without being read as a string.
  if (reinterpret_cast<uintptr_t>(proc_name) < 0x10000) return FailWith(ERROR_PROC_NOT_FOUND, FARPROC{});
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  Module* module = FindByHandle(loader, handle);
  if (!module) return FailWith(ERROR_INVALID_HANDLE, FARPROC{});
  void* symbol = ::dlsym(module->library, proc_name);
  if (!symbol) return FailWith(ERROR_PROC_NOT_FOUND, FARPROC{});
  // For the program every global symbol counts; for a library only the symbols it defines itself.
  if (!module->is_program) {
    Dl_info info{};
    if (!::dladdr(symbol, &info) || !info.dli_fname || LinkMapName(module->library) != info.dli_fname)
      return FailWith(ERROR_PROC_NOT_FOUND, FARPROC{});
  }
  return reinterpret_cast<FARPROC>(symbol);
}

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR module_name) {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  if (!module_name) return AsHandle(ProgramModule(loader));
  std::string wanted = module_name;
  bool has_dir = wanted.find_first_of("\\/") != std::string::npos;
  // The same default extension as LoadLibraryA.
  if (!has_dir && wanted.find('.') == std::string::npos) wanted += ".dll";
  for (auto& module : loader.modules) {
    // A name with a directory must match the full Windows path, while a bare name is compared only
    // with the file part. Case is ignored in both.
    const std::string& candidate = has_dir ? module->windows_path : FileName(module->windows_path);
    if (EqualsIgnoreCase(candidate, wanted)) return AsHandle(module.get());
  }
  return FailWith(ERROR_MOD_NOT_FOUND, HMODULE{});
}

extern "C" DWORD WINAPI GetModuleFileNameA(HMODULE handle, LPSTR buffer, DWORD size) {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  Module* module = FindByHandle(loader, handle);
  if (!module) return FailWith(ERROR_MOD_NOT_FOUND, 0u);
  if (!buffer || size == 0) return FailWith(ERROR_INSUFFICIENT_BUFFER, 0u);
  const std::string& path = module->windows_path;
  // On truncation, size - 1 characters plus a terminator are written and size is returned:
  // "C:\A.EXE" with size 5 gives "C:\A" and 5.
  if (path.size() >= size) {
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = '\0';
    return FailWith(ERROR_INSUFFICIENT_BUFFER, size);
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  // On success the length without the terminator is returned.
  return static_cast<DWORD>(path.size());
}

extern "C" LPSTR WINAPI GetCommandLineA() {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  // Without SetProgramArguments, the command line is just the program's Windows path, unquoted.
  if (loader.command_line.empty()) loader.command_line = ProgramModule(loader)->windows_path;
  return loader.command_line.data();
}
