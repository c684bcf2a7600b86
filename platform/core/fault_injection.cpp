// The fault plans of the seams. Each seam has at most one plan and counts
// its calls; with no plan the check is one relaxed load.
#include "core/fault_injection.h"

#include <platform_testing/fault_injection.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace trsm::platform {
namespace {

struct SeamState {
  std::mutex lock;
  std::atomic<bool> armed{false};
  FaultPlan plan;
  uint64_t calls = 0;
  uint64_t passed_bytes = 0;
  bool dropped = false;
  bool fired = false;
};

// Test switch state: the one place the platform keeps plans between calls.
SeamState g_seams[kFaultSeamCount];

SeamState& Seam(FaultSeam seam) { return g_seams[static_cast<int>(seam)]; }

void Arm(const FaultPlan& plan) {
  SeamState& state = Seam(plan.seam);
  std::lock_guard guard(state.lock);
  state.plan = plan;
  state.calls = 0;
  state.passed_bytes = 0;
  state.dropped = false;
  state.fired = false;
  state.armed.store(true, std::memory_order_release);
}

// TRSM_FAULT=seam:kind:call:error:bytes, e.g. "mailslot:fail:2:5:0"; seams
// file, registry, mailslot, port; kinds fail, short, drop.
void ArmFromEnvironment() {
  const char* text = std::getenv("TRSM_FAULT");
  if (!text || !*text) return;
  char seam[16] = {}, kind[16] = {};
  unsigned long long call = 0, bytes = 0;
  unsigned long error = 0;
  if (std::sscanf(text, "%15[a-z]:%15[a-z]:%llu:%lu:%llu", seam, kind, &call, &error, &bytes) != 5) return;
  static const char* const kSeams[] = {"file", "registry", "mailslot", "port"};
  static const char* const kKinds[] = {"fail", "short", "drop"};
  FaultPlan plan;
  int found = 0;
  for (int i = 0; i < kFaultSeamCount; ++i)
    if (std::strcmp(seam, kSeams[i]) == 0) plan.seam = static_cast<FaultSeam>(i), found |= 1;
  for (int i = 0; i < 3; ++i)
    if (std::strcmp(kind, kKinds[i]) == 0) plan.kind = static_cast<FaultKind>(i), found |= 2;
  if (found != 3) return;
  plan.call = call;
  plan.error = static_cast<DWORD>(error);
  plan.bytes = bytes;
  Arm(plan);
}

void ArmOnce() {
  static std::once_flag once;
  std::call_once(once, ArmFromEnvironment);
}

}  // namespace

std::optional<CallFault> NextCallFault(FaultSeam seam) {
  ArmOnce();
  SeamState& state = Seam(seam);
  if (!state.armed.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard guard(state.lock);
  const FaultPlan& plan = state.plan;
  ++state.calls;
  switch (plan.kind) {
    case FaultKind::kFail:
      if (state.calls != plan.call) return std::nullopt;
      state.fired = true;
      return CallFault{plan.error, false, 0};
    case FaultKind::kShort:
      if (state.calls != plan.call) return std::nullopt;
      state.fired = true;
      return CallFault{0, true, static_cast<size_t>(plan.bytes)};
    case FaultKind::kDropAfter:
      if (state.passed_bytes >= plan.bytes) {
        state.fired = true;
        return CallFault{plan.error, false, 0};
      }
      return CallFault{0, true, static_cast<size_t>(plan.bytes - state.passed_bytes)};
  }
  return std::nullopt;
}

void CountTransfer(FaultSeam seam, size_t bytes) {
  SeamState& state = Seam(seam);
  if (!state.armed.load(std::memory_order_acquire)) return;
  std::lock_guard guard(state.lock);
  state.passed_bytes += bytes;
  // The connection is gone once its bytes are spent, whether or not a call
  // comes to notice.
  if (state.plan.kind == FaultKind::kDropAfter && state.passed_bytes >= state.plan.bytes) state.fired = true;
}

}  // namespace trsm::platform

namespace trsm::testing {

void InjectFault(const platform::FaultPlan& plan) {
  platform::ArmOnce();
  platform::Arm(plan);
}

void ClearFaults() {
  platform::ArmOnce();
  for (auto& state : platform::g_seams) {
    std::lock_guard guard(state.lock);
    state.armed.store(false, std::memory_order_release);
  }
}

bool FaultFired(platform::FaultSeam seam) {
  auto& state = platform::Seam(seam);
  std::lock_guard guard(state.lock);
  return state.fired;
}

}  // namespace trsm::testing
