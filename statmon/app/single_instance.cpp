// One status monitor per machine: creating COMtosm is the lock. A second
// monitor hands its whole command line to the first through a global atom
// and message 1057 to the first one's frame window, and ends.
#include "statmon_internal.h"

#include <mailslot/channel_names.h>

namespace trsm::statmon {

HWND FindRunningInstance() { return FindWindowA(kFrameClass, kFrameTitle); }

bool HandOverCommandLine(HWND frame, const std::string& command_line) {
  ATOM atom = GlobalAddAtomA(command_line.c_str());
  if (!atom) return false;
  if (PostMessageA(frame, kMsgHandOver, atom, 0)) return true;
  GlobalDeleteAtom(atom);
  return false;
}

LockResult TakeInstanceLock(MonitorState& state, const std::string& command_line) {
  const std::string name = mailslot::ChannelName(mailslot::Channel::kComToSm);
  state.com_to_sm = mailslot::CreateSlot(name);
  if (state.com_to_sm.valid()) return LockResult::kTaken;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return LockResult::kGiveUp;

  // The first instance may be between taking the lock and showing its
  // frame window, or on its way out: give it a moment either way.
  Sleep(kHandOverFirstWaitMs);
  if (HWND frame = FindRunningInstance()) {
    HandOverCommandLine(frame, command_line);
    return LockResult::kHandedOver;
  }
  for (int retry = 0; retry < kHandOverRetries; ++retry) {
    Sleep(kHandOverRetryWaitMs);
    state.com_to_sm = mailslot::CreateSlot(name);
    if (state.com_to_sm.valid()) return LockResult::kTaken;
    if (GetLastError() != ERROR_ALREADY_EXISTS) continue;
    if (HWND frame = FindRunningInstance()) {
      HandOverCommandLine(frame, command_line);
      return LockResult::kHandedOver;
    }
  }
  return LockResult::kGiveUp;
}

}  // namespace trsm::statmon
