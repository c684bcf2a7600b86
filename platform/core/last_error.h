// Helpers that turn Linux failures into Windows last-error values.
#pragma once

#include <platform/error.h>

namespace trsm::platform {

DWORD ErrorFromErrno(int error_number);
void SetLastErrorFromErrno();

// Sets the last error and answers `result`, for one-line failure returns.
template <class T>
T FailWith(DWORD error, T result) {
  SetLastError(error);
  return result;
}

}  // namespace trsm::platform
