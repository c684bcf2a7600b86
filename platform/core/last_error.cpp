// The thread's last-error value, and the translation from errno.
#include "core/last_error.h"

#include <cerrno>

namespace {
// Each thread keeps its own value, starting at 0, which is ERROR_SUCCESS.
thread_local DWORD t_last_error = 0;
}

extern "C" DWORD WINAPI GetLastError() { return t_last_error; }
extern "C" void WINAPI SetLastError(DWORD error) { t_last_error = error; }

namespace trsm::platform {

// Any errno not listed becomes ERROR_GEN_FAILURE; for example ENOENT gives ERROR_FILE_NOT_FOUND,
// and ENOTDIR gives ERROR_PATH_NOT_FOUND.
DWORD ErrorFromErrno(int error_number) {
  switch (error_number) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return ERROR_DISK_FULL;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    // Several distinct errno values fold into one Windows code here and below, so the original
    // errno cannot be recovered from the last error.
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBUSY: return ERROR_BUSY;
    case EPIPE:
    case ECONNRESET:
    case ECONNREFUSED: return ERROR_BROKEN_PIPE;
    case EAGAIN: return ERROR_BUSY;
    case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
    default: return ERROR_GEN_FAILURE;
  }
}

// errno is read when this runs, so it must be called before any other call can overwrite it.
void SetLastErrorFromErrno() { SetLastError(ErrorFromErrno(errno)); }

}  // namespace trsm::platform
