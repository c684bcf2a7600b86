// The notifier's worker: one thread per notifier, started by its first
// notice, that owns the bus connection and the id of the notification shown
// last, so that every notice replaces the one before it on the desktop.
#include "desktop_internal.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

namespace trsm::platform::desktop {

std::string SessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address ? address : "";
}

struct Notifier::Worker {
  Worker(std::string app, std::string address)
      : app_name(std::move(app)), bus_address(std::move(address)), cancel(g_cancellable_new()) {}

  ~Worker() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    // Cancelling ends a connection attempt or call that a stalled peer holds.
    g_cancellable_cancel(cancel);
    wake.notify_all();
    if (thread.joinable()) thread.join();
    g_object_unref(cancel);
  }

  void Post(Notice notice) {
    std::lock_guard lock(mutex);
    pending = std::move(notice);
    if (!thread.joinable()) thread = std::thread([this] { Run(); });
    wake.notify_all();
  }

  bool Flush(DWORD timeout_ms) {
    std::unique_lock lock(mutex);
    return idle.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !pending && !busy; });
  }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stopping || pending; });
      if (stopping) break;
      Notice notice = std::move(*pending);
      pending.reset();
      busy = true;
      lock.unlock();
      Deliver(notice);
      lock.lock();
      busy = false;
      if (!pending) idle.notify_all();
    }
    lock.unlock();
    connection.reset();
    idle.notify_all();
  }

  // A failed call drops the connection, so that the next notice starts
  // afresh with a bus or service that came back; the id shown last is kept,
  // since the service may still show it.
  void Deliver(const Notice& notice) {
    if (connection && connection->closed()) connection.reset();
    if (!connection) connection = NotificationConnection::Open(bus_address, cancel);
    if (!connection) return;
    const uint32_t id = connection->Notify(app_name, last_id, notice, cancel);
    if (id == 0) {
      connection.reset();
      return;
    }
    last_id = id;
  }

  const std::string app_name;
  const std::string bus_address;
  GCancellable* const cancel;
  std::mutex mutex;
  std::condition_variable wake;  // a notice or the stop
  std::condition_variable idle;  // nothing left to deliver
  std::optional<Notice> pending;
  bool busy = false;
  bool stopping = false;
  std::thread thread;
  // Only the worker thread touches these.
  std::unique_ptr<NotificationConnection> connection;
  uint32_t last_id = 0;
};

Notifier::Notifier(std::string app_name, std::string bus_address) {
  if (!bus_address.empty()) worker_ = std::make_unique<Worker>(std::move(app_name), std::move(bus_address));
}

Notifier::Notifier(std::string app_name) : Notifier(std::move(app_name), SessionBusAddress()) {}

Notifier::~Notifier() = default;
Notifier::Notifier(Notifier&&) noexcept = default;
Notifier& Notifier::operator=(Notifier&&) noexcept = default;

void Notifier::Post(Notice notice) {
  if (worker_) worker_->Post(std::move(notice));
}

bool Notifier::Flush(DWORD timeout_ms) { return worker_ ? worker_->Flush(timeout_ms) : true; }

}  // namespace trsm::platform::desktop
