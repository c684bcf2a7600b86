// Faults injected at the platform's seams, for tests that show what the
// system does when a file, the registry database, a mailslot or a port
// fails at a chosen call. Nothing is injected unless a test asks through
// platform_testing/fault_injection.h or the TRSM_FAULT environment variable
// (read once, so that child processes can be given a fault too).
#pragma once

#include <platform/fault_plan.h>

#include <cstddef>
#include <optional>

namespace trsm::platform {

// What the seam does with the call being counted.
struct CallFault {
  DWORD error = 0;           // fail with this (the registry seam: a SQLite result code)
  bool truncate = false;     // transfer at most `bytes` of this call and succeed
  size_t bytes = 0;
};

// Counts one call at the seam; answers a fault when this call is chosen. A
// connection that drops after N bytes answers, while bytes remain, a
// truncation to what remains, and a failure once they are spent.
std::optional<CallFault> NextCallFault(FaultSeam seam);
// A read or write reports the bytes it moved, for the connection's count.
void CountTransfer(FaultSeam seam, size_t bytes);

}  // namespace trsm::platform
