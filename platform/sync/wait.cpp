// WaitForSingleObject and WaitForMultipleObjects over every waitable kind.
//
// Objects of this process change state under the wait lock and notify the
// threads that wait on them. An
// object that another process can change (a process, a named mutex) offers
// a change notice, a file descriptor that turns readable when it may have
// changed; while a wait includes such objects, a watcher thread blocks on
// their notices and wakes the waiters when one fires. The waiter still looks
// again now and then, because a notice can come just before the change it
// announces (a dying owner's lock file is closed before its lock goes).
// Objects without a notice are polled every few milliseconds.
#include <platform/error.h>
#include <platform/sync.h>

#include "core/kernel_object.h"
#include "core/last_error.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace trsm::platform {
namespace {

using Clock = std::chrono::steady_clock;
// How often a waiter looks again at objects of other processes: without a
// notice, and with one.
constexpr auto kOutsidePollInterval = std::chrono::milliseconds(5);
constexpr auto kOutsideRecheckInterval = std::chrono::milliseconds(250);

// Blocks on the change notices of the objects of one wait, in a thread of
// its own, and wakes the waiters whenever one fires. Stops when destroyed.
class ChangeWatcher {
 public:
  // Takes the notices; false from complete() when an object had none.
  explicit ChangeWatcher(const std::vector<std::shared_ptr<KernelObject>>& objects) {
    for (const auto& object : objects) {
      if (!object->ChangesOutsideProcess()) continue;
      watched_.push_back(object.get());
      const int notice = object->OpenChangeNotice();
      if (notice < 0) {
        complete_ = false;
        continue;
      }
      notices_.push_back(notice);
    }
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_ < 0 || notices_.empty()) {
      complete_ = complete_ && !notices_.empty() && stop_ >= 0;
      return;
    }
    thread_ = std::thread([this] { Watch(); });
  }
  ~ChangeWatcher() {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t ignored = ::write(stop_, &one, sizeof one);
      thread_.join();
    }
    if (stop_ >= 0) ::close(stop_);
    for (int notice : notices_) ::close(notice);
  }
  ChangeWatcher(const ChangeWatcher&) = delete;
  ChangeWatcher& operator=(const ChangeWatcher&) = delete;

  // Whether every outside object has a notice being watched.
  bool complete() const { return complete_ && thread_.joinable(); }

 private:
  void Watch() {
    std::vector<pollfd> entries;
    entries.push_back({stop_, POLLIN, 0});
    for (int notice : notices_) entries.push_back({notice, POLLIN, 0});
    for (;;) {
      const int ready = ::poll(entries.data(), entries.size(), -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || entries[0].revents) return;
      for (size_t i = 1; i < entries.size(); ++i) {
        if (!entries[i].revents) continue;
        char drain[4096];
        // A notice that stays readable (an ended process) has said all it can.
        if (::read(entries[i].fd, drain, sizeof drain) < 0 && errno != EAGAIN) entries[i].fd = -1;
        entries[i].revents = 0;
      }
      // Notify takes the wait lock, which orders this wake-up after the
      // waiter's look at the objects, so that it is not missed in between.
      for (const KernelObject* object : watched_) WaitHub::Notify(object);
    }
  }

  std::vector<const KernelObject*> watched_;
  std::vector<int> notices_;
  int stop_ = -1;
  bool complete_ = true;
  std::thread thread_;
};

// One attempt; answers the wait result or WAIT_TIMEOUT when nothing was taken.
DWORD TryOnce(std::vector<std::shared_ptr<KernelObject>>& objects, bool wait_all, DWORD thread_id) {
  if (!wait_all) {
    for (size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->TryAcquire(thread_id))
        return (objects[i]->TakeAbandoned() ? WAIT_ABANDONED : WAIT_OBJECT_0) + static_cast<DWORD>(i);
    }
    return WAIT_TIMEOUT;
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i]->TryAcquire(thread_id)) {
      while (i-- > 0) objects[i]->UndoAcquire(thread_id);
      return WAIT_TIMEOUT;
    }
  }
  bool abandoned = false;
  for (auto& object : objects) abandoned = object->TakeAbandoned() || abandoned;
  return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

DWORD WaitForObjects(std::vector<std::shared_ptr<KernelObject>> objects, bool wait_all, DWORD timeout_ms) {
  const DWORD thread_id = GetCurrentThreadId();
  bool polls = false;
  for (auto& object : objects) polls = polls || object->ChangesOutsideProcess();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);

  std::optional<ChangeWatcher> watcher;
  auto look_again = kOutsidePollInterval;
  std::vector<const KernelObject*> waited;
  for (const auto& object : objects) waited.push_back(object.get());
  std::unique_lock lock(WaitHub::Lock());
  WaitHub::Waiter waiter(waited.data(), waited.size());  // dropped before the lock
  for (;;) {
    DWORD result = TryOnce(objects, wait_all, thread_id);
    if (result != WAIT_TIMEOUT) return result;
    if (timeout_ms == 0) return WAIT_TIMEOUT;
    auto now = Clock::now();
    if (timeout_ms != INFINITE && now >= deadline) return WAIT_TIMEOUT;
    if (polls && !watcher) {
      // Made only once a wait has to block; the watcher takes the wait lock.
      lock.unlock();
      watcher.emplace(objects);
      if (watcher->complete()) look_again = kOutsideRecheckInterval;
      lock.lock();
      continue;  // look again: a change may have come before the watch
    }
    auto wake = timeout_ms == INFINITE ? now + std::chrono::hours(24) : deadline;
    if (polls) wake = std::min(wake, now + look_again);
    waiter.condition().wait_until(lock, wake);
  }
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD timeout_ms) {
  return WaitForMultipleObjects(1, &object, FALSE, timeout_ms);
}

extern "C" DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout_ms) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) return FailWith(ERROR_INVALID_PARAMETER, WAIT_FAILED);
  std::vector<std::shared_ptr<KernelObject>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto object = LookupHandle(handles[i]);
    if (!object || !object->IsWaitable()) return FailWith(ERROR_INVALID_HANDLE, WAIT_FAILED);
    objects.push_back(std::move(object));
  }
  return WaitForObjects(std::move(objects), wait_all, timeout_ms);
}
