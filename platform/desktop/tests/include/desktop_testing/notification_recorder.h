// A notification service for tests: a thread with its own connection to a
// bus that owns the service's well-known name, answers Notify,
// GetCapabilities, GetServerInformation and CloseNotification as a desktop's
// service would, and records every Notify it gets.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace trsm::testing {

struct RecordedNotice {
  std::string app_name;
  uint32_t replaces_id = 0;
  std::string icon;
  std::string summary;
  std::string body;
  std::optional<uint8_t> urgency;   // the "urgency" hint, when sent as a byte
  std::optional<std::string> category;
  int32_t expire_timeout = 0;
  uint32_t answered_id = 0;  // the id the service gave back
};

class NotificationRecorder {
 public:
  // Connects to `bus_address` and takes the service's name; `body_markup`
  // is what the service says of bodies in its capabilities.
  explicit NotificationRecorder(const std::string& bus_address, bool body_markup = true);
  ~NotificationRecorder();
  NotificationRecorder(const NotificationRecorder&) = delete;
  NotificationRecorder& operator=(const NotificationRecorder&) = delete;

  // True once the name is owned and calls are answered.
  bool serving() const { return serving_; }

  std::vector<RecordedNotice> notices() const;
  // Waits until at least `count` notices arrived or `limit` passed; answers them all.
  std::vector<RecordedNotice> WaitForNotices(size_t count, std::chrono::milliseconds limit) const;

 private:
  void Serve(std::string bus_address);
  static void OnMethodCall(GDBusConnection* connection, const char* sender, const char* path, const char* interface,
                           const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                           gpointer self);
  void Answer(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* RecordNotify(GVariant* parameters);

  const bool body_markup_;
  GMainContext* context_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool ready_ = false;
  bool serving_ = false;
  bool stopping_ = false;
  uint32_t next_id_ = 1;
  std::vector<RecordedNotice> notices_;
  std::thread thread_;
};

}  // namespace trsm::testing
