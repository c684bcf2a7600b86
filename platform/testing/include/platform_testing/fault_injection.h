// Test switch for faults at the platform's seams: the chosen call of a seam
// fails with a chosen error, transfers only part of its bytes, or a
// connection drops after a number of bytes. A test typically loops over
// every call of an operation, injecting at call 1, 2, ... until the
// operation completes without the fault firing.
//
// Child processes take a plan from TRSM_FAULT=seam:kind:call:error:bytes
// (seam file, registry, mailslot or port; kind fail, short or drop).
#pragma once

#include <platform/fault_plan.h>

namespace trsm::testing {

// Replaces the seam's plan; its calls are counted from here.
TRSM_API void InjectFault(const platform::FaultPlan& plan);
// Removes every plan.
TRSM_API void ClearFaults();
// Whether the seam's current plan has injected its fault.
TRSM_API bool FaultFired(platform::FaultSeam seam);

// Clears every plan when the scope ends, so a failed assertion does not
// leave faults behind for the next test.
class ScopedFaults {
 public:
  ScopedFaults() = default;
  ~ScopedFaults() { ClearFaults(); }
  ScopedFaults(const ScopedFaults&) = delete;
  ScopedFaults& operator=(const ScopedFaults&) = delete;
};

}  // namespace trsm::testing
