// The desktop service's pieces shared between its files: one connection to
// a bus and the notification calls made over it.
#pragma once

#include <platform/desktop.h>

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <string>

namespace trsm::platform::desktop {

// The well-known name, object and interface of the notification service.
inline constexpr const char* kServiceName = "org.freedesktop.Notifications";
inline constexpr const char* kServicePath = "/org/freedesktop/Notifications";
inline constexpr const char* kServiceInterface = "org.freedesktop.Notifications";

// How long one call may take before the notice is given up. The calls run on
// the notifier's worker, so this bounds only how late a notice may arrive.
inline constexpr int kCallTimeoutMs = 2000;

// One private connection to the bus, with what the service said it can show.
class NotificationConnection {
 public:
  // Connects and asks the service for its capabilities; null when the bus
  // cannot be reached (the service itself may still be missing).
  static std::unique_ptr<NotificationConnection> Open(const std::string& bus_address, GCancellable* cancel);
  ~NotificationConnection();
  NotificationConnection(const NotificationConnection&) = delete;
  NotificationConnection& operator=(const NotificationConnection&) = delete;

  // Shows `notice` in place of the notification `replaces_id` (0: none);
  // answers the service's id for it, or 0 when the call failed.
  uint32_t Notify(const std::string& app_name, uint32_t replaces_id, const Notice& notice, GCancellable* cancel);

  bool closed() const;

 private:
  explicit NotificationConnection(GDBusConnection* connection) : connection_(connection) {}
  void ReadCapabilities(GCancellable* cancel);

  GDBusConnection* connection_;
  bool body_markup_ = false;  // the service reads markup in bodies
};

// The body as the service should get it: valid UTF-8, "\n" line ends, and
// markup characters escaped when the service would read them as markup.
std::string BodyForService(const std::string& body, bool service_reads_markup);

}  // namespace trsm::platform::desktop
