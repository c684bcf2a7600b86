// The slot polling threads and their state words.
#include "slot_polling.h"

namespace trsm::statmon {

SlotPoller::~SlotPoller() { Stop(); }

bool SlotPoller::Start(HANDLE slot, HWND window, UINT message) {
  slot_ = slot;
  window_ = window;
  message_ = message;
  InterlockedExchange(&state_, mailslot::kPollPosted);
  thread_ = CreateThread(nullptr, 0, &SlotPoller::Run, this, 0, nullptr);
  return thread_ != nullptr;
}

void SlotPoller::Stop() {
  if (!thread_) return;
  InterlockedExchange(&state_, mailslot::kPollStop);
  // The thread sees the stop word within one round. It reads this object's
  // state word, so past the grace it is still waited for rather than left
  // running into freed memory.
  if (WaitForSingleObject(thread_, kSlotPollIntervalMs) == WAIT_TIMEOUT) WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
}

DWORD WINAPI SlotPoller::Run(LPVOID self) {
  auto* poller = static_cast<SlotPoller*>(self);
  while (InterlockedCompareExchange(&poller->state_, 0, 0) != mailslot::kPollStop) {
    if (poller->slot_ != INVALID_HANDLE_VALUE &&
        InterlockedCompareExchange(&poller->state_, 0, 0) == mailslot::kPollArmed) {
      DWORD next_size = MAILSLOT_NO_MESSAGE;
      if (GetMailslotInfo(poller->slot_, nullptr, &next_size, nullptr, nullptr) && next_size != MAILSLOT_NO_MESSAGE &&
          InterlockedCompareExchange(&poller->state_, mailslot::kPollPosted, mailslot::kPollArmed) ==
              mailslot::kPollArmed)
        PostMessageA(poller->window_, poller->message_, 0, 0);
    }
    Sleep(kSlotPollIntervalMs);
  }
  return 0;
}

}  // namespace trsm::statmon
