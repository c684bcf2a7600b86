// Flat thunks on a platform where the 16-bit side lives in the same process:
// connecting checks and marks the data block, address translations are
// identities, and every call can be traced for tests.
#include <platform/error.h>
#include <platform/machine.h>
#include <platform/module.h>
#include <platform/thunk.h>

#include "core/last_error.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace trsm::platform {
namespace {

struct TraceSink {
  std::mutex mutex;
  std::function<void(const std::string&)> function;
};

TraceSink& TheTraceSink() {
  static TraceSink* sink = new TraceSink;
  return *sink;
}

std::atomic<bool>& Refusing() {
  static std::atomic<bool> refusing{false};
  return refusing;
}

void Trace(const std::string& line) {
  TraceSink& sink = TheTraceSink();
  std::lock_guard lock(sink.mutex);
  if (sink.function) sink.function(line);
}

bool HasSignatures(const ThunkData32* block) {
  return std::memcmp(block->signature, THUNK_SIGNATURE_SL01, 4) == 0 &&
         std::memcmp(block->late_binding, THUNK_SIGNATURE_LB01, 4) == 0;
}

// The 32-bit name must be the file the module was loaded from.
bool NamesModule(LPCSTR module32_name, HINSTANCE module) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(module, path, sizeof path);
  if (length == 0 || length >= sizeof path) return false;
  std::string_view file(path, length);
  auto slash = file.find_last_of('\\');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  return EqualsIgnoreCase(file, module32_name);
}

}  // namespace

bool IsThunkConnected(const ThunkData32* block) {
  return block && HasSignatures(block) && block->connected != 0 && block->targets && block->target_count > 0;
}

namespace testing {
void SetThunkTraceSink(std::function<void(const std::string&)> sink) {
  TraceSink& slot = TheTraceSink();
  std::lock_guard lock(slot.mutex);
  slot.function = std::move(sink);
}

void RefuseThunkConnections(bool refuse) { Refusing() = refuse; }
}  // namespace testing

}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" BOOL WINAPI ThunkConnect32(ThunkData32* thunk_data, LPCSTR thunk16_name, LPCSTR module16_name,
                                      LPCSTR module32_name, HINSTANCE module, DWORD reason) {
  Trace(std::string("ThunkConnect32 ") + (thunk16_name ? thunk16_name : "(null)") + " " +
        (module16_name ? module16_name : "(null)") + " " + (module32_name ? module32_name : "(null)") + " " +
        std::to_string(reason));
  if (!thunk_data || !thunk16_name || !*thunk16_name || !module16_name || !*module16_name || !module32_name ||
      !*module32_name)
    return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  if (!HasSignatures(thunk_data)) return FailWith(ERROR_BAD_FORMAT, FALSE);
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      if (!NamesModule(module32_name, module)) return FailWith(ERROR_INVALID_NAME, FALSE);
      if (Refusing()) return FailWith(ERROR_MOD_NOT_FOUND, FALSE);
      thunk_data->connected = 1;
      return TRUE;
    case DLL_PROCESS_DETACH:
      thunk_data->connected = 0;
      return TRUE;
    case DLL_THREAD_ATTACH:
    case DLL_THREAD_DETACH:
      return thunk_data->connected != 0 ? TRUE : FALSE;
    default:
      return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  }
}

// There is no 16-bit lock to release or take back: the bracket only marks
// the call for the trace.
extern "C" void WINAPI K32Thk1632Prolog() { Trace("K32Thk1632Prolog"); }
extern "C" void WINAPI K32Thk1632Epilog() { Trace("K32Thk1632Epilog"); }

extern "C" LPVOID WINAPI MapSLFix(SEGPTR address) {
  Trace("MapSLFix");
  return reinterpret_cast<LPVOID>(address);
}

extern "C" void WINAPI UnMapSLFixArray(DWORD count, SEGPTR*) { Trace("UnMapSLFixArray " + std::to_string(count)); }
