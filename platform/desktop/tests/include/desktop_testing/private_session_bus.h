// A session bus of the test's own: dbus-daemon with a private configuration,
// listening only on a Unix socket in a temporary folder, stopped and the
// folder removed on destruction.
#pragma once

#include <sys/types.h>

#include <string>

namespace trsm::testing {

class PrivateSessionBus {
 public:
  enum class State { kRunning, kCannotRun, kFailed };

  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  State state() const { return state_; }
  // Why the bus is not running, for the test's message.
  const std::string& problem() const { return problem_; }
  // The bus's address, as DBUS_SESSION_BUS_ADDRESS would hold it.
  std::string address() const { return "unix:path=" + socket_path_; }
  const std::string& folder() const { return folder_; }

 private:
  void Start();
  bool WaitForSocket();

  std::string folder_;
  std::string socket_path_;
  pid_t pid_ = -1;
  State state_ = State::kFailed;
  std::string problem_;
};

}  // namespace trsm::testing
