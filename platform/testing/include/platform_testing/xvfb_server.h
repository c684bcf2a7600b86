// A private X server for tests and benchmarks that need a real display: Xvfb
// started on a display number it picks itself (so parallel tests never
// collide), reachable only with a cookie kept in a temporary folder of its
// own and over local sockets, and stopped again on destruction.
#pragma once

#include <sys/types.h>

#include <string>

namespace trsm::testing {

class XvfbServer {
 public:
  // Starts the server (a 1024x768 screen, 24 bits deep); see running().
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // True when Xvfb is installed at all; only then may a test expect it to run.
  static bool Installed();

  bool running() const { return !display_.empty(); }
  // Why it is not running, for the test's message.
  const std::string& failure() const { return failure_; }
  // The DISPLAY value (":N") and the XAUTHORITY file that reach it.
  const std::string& display() const { return display_; }
  const std::string& authority_file() const { return authority_file_; }

  // Points DISPLAY and XAUTHORITY of this process (and the processes it
  // starts) at the server.
  void UseForThisProcess() const;

 private:
  std::string folder_;
  std::string authority_file_;
  std::string display_;
  std::string failure_;
  pid_t pid_ = -1;
};

}  // namespace trsm::testing
