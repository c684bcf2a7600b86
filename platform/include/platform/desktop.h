// Desktop notifications: a short message in the user's desktop when
// something needs their attention, sent to the session's notification
// service. A desktop without a session bus or without that service simply
// gets nothing; the caller is never told and never kept waiting.
#pragma once

#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace trsm::platform::desktop {

// How urgently the desktop should present a notice.
enum class Urgency : uint8_t { kLow = 0, kNormal = 1, kCritical = 2 };

struct Notice {
  std::string summary;  // one line, plain text
  std::string body;     // plain text; Windows line ends are accepted
  Urgency urgency = Urgency::kNormal;
  std::string category;  // e.g. "device.error"; empty: none
  std::string icon;      // an icon theme name; empty: none
};

// The session bus's address from the environment; empty when there is none.
TRSM_API std::string SessionBusAddress();

// Sends notices of one program over the bus at `bus_address`, each replacing
// the one before it on the desktop rather than adding to them. Posting never
// waits for the bus: a worker thread, started by the first notice, connects
// and delivers; a notice posted while an earlier one is still waiting takes
// its place. Failures (no bus, no service, a peer that does not answer) drop
// the notice silently and the next notice tries again.
class TRSM_API Notifier {
 public:
  // An empty `bus_address` makes a notifier that sends nothing.
  Notifier(std::string app_name, std::string bus_address);
  // The program's notifier on the session bus named by the environment.
  explicit Notifier(std::string app_name);
  ~Notifier();
  Notifier(Notifier&&) noexcept;
  Notifier& operator=(Notifier&&) noexcept;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  void Post(Notice notice);

  // Waits until every posted notice was delivered or given up; false when
  // `timeout_ms` passed first.
  bool Flush(DWORD timeout_ms);

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace trsm::platform::desktop
