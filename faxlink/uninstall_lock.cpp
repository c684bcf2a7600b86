// The uninstall lock: while the fax driver works it holds the machine-wide
// mutex, whose existence tells the uninstaller to wait.
#include "faxlink_internal.h"

#include <platform/file.h>
#include <platform/sync.h>

namespace faxlink {
namespace {
constexpr const char* kUninstallLockName = "TR5_FAX_BLOCKING_OBJ";
}  // namespace
}  // namespace faxlink

using namespace faxlink;

extern "C" HANDLE WINAPI FxLockUninstall32() { return CreateMutexA(nullptr, TRUE, kUninstallLockName); }

extern "C" LONG WINAPI FxUnlockUninstall32(HANDLE lock) {
  // A lock opened while another process held it was never owned here.
  ignore_failure(ReleaseMutex(lock));
  ignore_failure(CloseHandle(lock));
  return 1;
}
