// Share modes of open files across processes, as CreateFileA promises them:
// an open fails with ERROR_SHARING_VIOLATION when it asks for an access that
// another open of the same file does not share, or refuses to share an
// access that another open holds.
#pragma once

#include <platform/types.h>

#include "core/unique_fd.h"

#include <sys/stat.h>

namespace trsm::platform {

// Holds an open's access and refusals for as long as the open lasts; an
// empty lock (no machine-wide lock folder) enforces nothing.
struct ShareLock {
  UniqueFd fd;
};

// Takes the share lock of `file` for an open with `access` (GENERIC_READ,
// GENERIC_WRITE) and `share_mode` (FILE_SHARE_READ, FILE_SHARE_WRITE).
// Answers ERROR_SUCCESS or ERROR_SHARING_VIOLATION.
DWORD AcquireShareLock(const struct stat& file, DWORD access, DWORD share_mode, ShareLock& lock);

}  // namespace trsm::platform
