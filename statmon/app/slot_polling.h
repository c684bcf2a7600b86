// The two threads that watch the status monitor's incoming slots (COMtosm
// and lmtosm). Each only asks its slot for the size of the next message
// and, while its state word is armed (0), posts its window message and sets
// the word to posted (1); the window procedure arms it again before it
// reads. State 2 ends the thread. All reads happen on the window thread.
#pragma once

#include <mailslot/port_service_start.h>

#include <platform/win32.h>

namespace trsm::statmon {

inline constexpr DWORD kSlotPollIntervalMs = 100;

class SlotPoller {
 public:
  SlotPoller() = default;
  ~SlotPoller();
  SlotPoller(const SlotPoller&) = delete;
  SlotPoller& operator=(const SlotPoller&) = delete;

  // Starts watching `slot` for `window`, posting `message`. The word starts
  // posted (held) until Arm. False when the thread cannot be made.
  bool Start(HANDLE slot, HWND window, UINT message);
  void Arm() { InterlockedExchange(&state_, mailslot::kPollArmed); }
  // State 2, a grace of one polling interval (the thread ends within one
  // round), then the thread handle is closed.
  void Stop();

  LONG volatile* state_word() { return &state_; }
  bool running() const { return thread_ != nullptr; }

 private:
  static DWORD WINAPI Run(LPVOID self);

  HANDLE slot_ = INVALID_HANDLE_VALUE;
  HWND window_ = nullptr;
  UINT message_ = 0;
  LONG volatile state_ = mailslot::kPollPosted;
  HANDLE thread_ = nullptr;
};

}  // namespace trsm::statmon
