// The seams where tests can inject faults (see platform_testing's
// fault_injection.h); a public header only because the test library and the
// platform library both name them.
#pragma once

#include <platform/types.h>

#include <cstdint>

namespace trsm::platform {

enum class FaultSeam : int {
  kFile = 0,      // CreateFileA, ReadFile, WriteFile, FlushFileBuffers on files
  kRegistry = 1,  // each statement and transaction step of the registry database
  kMailslot = 2,  // opening a mailslot for sending and each send
  kPort = 3,      // opening a port device, and its reads and writes
};
inline constexpr int kFaultSeamCount = 4;

enum class FaultKind : int {
  kFail = 0,       // the chosen call fails with `error`
  kShort = 1,      // the chosen call transfers at most `bytes` and succeeds
  kDropAfter = 2,  // `bytes` more bytes pass, then every call fails with `error`
};

struct FaultPlan {
  FaultSeam seam = FaultSeam::kFile;
  FaultKind kind = FaultKind::kFail;
  uint64_t call = 1;   // kFail, kShort: the call, counted from 1 after the plan is set
  DWORD error = 0;     // a Win32 error; for the registry seam, a SQLite result code
  uint64_t bytes = 0;  // kShort, kDropAfter
};

}  // namespace trsm::platform
