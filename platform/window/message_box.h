// The record of message boxes shared by MessageBoxA and the automation.
#pragma once

#include <platform/automation.h>

#include <mutex>
#include <vector>

namespace trsm::platform::window {

struct MessageBoxLog {
  std::mutex mutex;
  bool hold = false;
  std::vector<automation::MessageBoxInfo> boxes;  // oldest first, at most kMaxRecorded
};

constexpr size_t kMaxRecordedMessageBoxes = 64;

MessageBoxLog& TheMessageBoxLog();

}  // namespace trsm::platform::window
