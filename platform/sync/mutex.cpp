// Mutexes: owned by a thread, recursive for it.
//
// A named mutex is shared by every process of the machine root through lock
// files under <root>/.kernel/mutex: a shared lock on "<name>.exists" held by
// every process with an open handle says the mutex exists (and goes away
// with the last such process), an exclusive lock on "<name>.owner" is the
// ownership, and the owner's process id written into that file tells the
// next owner that a dead process left it abandoned. A release touches the
// owner file after unlocking it, so that waiters in other processes, who
// watch the file with inotify, wake up and try again.
#include <platform/error.h>
#include <platform/machine.h>
#include <platform/sync.h>

#include "core/kernel_object.h"
#include "core/last_error.h"
#include "core/name_digest.h"
#include "core/unique_fd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

namespace trsm::platform {
namespace {

// Thread ownership with a recursion count; guarded by the wait lock.
class Ownership {
 public:
  bool TryTake(DWORD thread_id) {
    if (owner_ != 0 && owner_ != thread_id) return false;
    owner_ = thread_id;
    ++count_;
    return true;
  }
  // Answers true when this call released the last recursion level.
  bool Give(DWORD thread_id, bool& not_owner) {
    not_owner = owner_ != thread_id || count_ == 0;
    if (not_owner) return false;
    if (--count_ > 0) return false;
    owner_ = 0;
    return true;
  }
  bool Held() const { return count_ > 0; }

 private:
  DWORD owner_ = 0;
  DWORD count_ = 0;
};

class MutexObject : public KernelObject {
 public:
  bool IsWaitable() const override { return true; }
  bool TryAcquire(DWORD thread_id) override { return ownership_.TryTake(thread_id); }
  void UndoAcquire(DWORD thread_id) override { Release(thread_id); }

  // Called with the wait lock held.
  virtual BOOL Release(DWORD thread_id) {
    bool not_owner = false;
    ownership_.Give(thread_id, not_owner);
    if (not_owner) return FailWith(ERROR_NOT_OWNER, FALSE);
    return TRUE;
  }

 protected:
  Ownership ownership_;
};

// The lock files of one named mutex, shared by all handles of this process.
class NamedMutexState {
 public:
  std::string owner_path;
  UniqueFd exists;  // shared lock while this process has a handle
  UniqueFd owner;   // exclusive lock while a thread of this process owns it
  Ownership ownership;
  bool abandoned = false;
};

class NamedMutexObject final : public MutexObject {
 public:
  explicit NamedMutexObject(std::shared_ptr<NamedMutexState> state) : state_(std::move(state)) {}

  bool ChangesOutsideProcess() const override { return true; }

  // A release elsewhere touches the owner file; an owner that dies closes it.
  int OpenChangeNotice() override {
    const int notice = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notice < 0) return -1;
    if (::inotify_add_watch(notice, state_->owner_path.c_str(), IN_ATTRIB | IN_CLOSE_WRITE | IN_MODIFY) < 0) {
      ::close(notice);
      return -1;
    }
    return notice;
  }

  bool TryAcquire(DWORD thread_id) override {
    NamedMutexState& state = *state_;
    if (state.ownership.Held()) return state.ownership.TryTake(thread_id);
    if (::flock(state.owner.get(), LOCK_EX | LOCK_NB) != 0) return false;
    pid_t previous = 0;
    state.abandoned = ::pread(state.owner.get(), &previous, sizeof previous, 0) == sizeof previous && previous != 0;
    pid_t self = ::getpid();
    [[maybe_unused]] ssize_t ignored = ::pwrite(state.owner.get(), &self, sizeof self, 0);
    return state.ownership.TryTake(thread_id);
  }

  bool TakeAbandoned() override { return std::exchange(state_->abandoned, false); }

  BOOL Release(DWORD thread_id) override {
    bool not_owner = false;
    if (state_->ownership.Give(thread_id, not_owner)) {
      pid_t none = 0;
      [[maybe_unused]] ssize_t ignored = ::pwrite(state_->owner.get(), &none, sizeof none, 0);
      ::flock(state_->owner.get(), LOCK_UN);
      ::futimens(state_->owner.get(), nullptr);  // wakes waiters of other processes
    }
    if (not_owner) return FailWith(ERROR_NOT_OWNER, FALSE);
    return TRUE;
  }

 private:
  std::shared_ptr<NamedMutexState> state_;
};

struct NamedMutexTable {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<NamedMutexState>> states;  // by root + name
};

NamedMutexTable& Table() {
  static NamedMutexTable* table = new NamedMutexTable;
  return *table;
}

UniqueFd OpenLockFile(const std::string& path) { return UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)); }

// Finds or makes this process's state for `name`. `existed` tells whether
// any process (this one included) already had the mutex. With `create`
// false, a mutex nobody has is not made.
std::shared_ptr<NamedMutexState> AttachNamed(const std::string& name, bool create, bool& existed) {
  const std::string root = MachineRoot();
  NamedMutexTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto& slot = table.states[root + '\n' + name];
  if (auto state = slot.lock()) {
    existed = true;
    return state;
  }
  const std::string dir = root + "/.kernel/mutex";
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const std::string base = dir + "/" + NameDigest(name);
  UniqueFd guard = OpenLockFile(base + ".guard");
  auto state = std::make_shared<NamedMutexState>();
  state->exists = OpenLockFile(base + ".exists");
  state->owner_path = base + ".owner";
  state->owner = OpenLockFile(state->owner_path);
  if (!guard.valid() || !state->exists.valid() || !state->owner.valid()) return nullptr;
  // The guard makes "is anyone there, else I am first" one step across processes.
  if (::flock(guard.get(), LOCK_EX) != 0) return nullptr;
  existed = ::flock(state->exists.get(), LOCK_EX | LOCK_NB) != 0;
  if (!existed && !create) return nullptr;  // guard and files close with `state`
  if (::flock(state->exists.get(), LOCK_SH) != 0) return nullptr;
  slot = state;
  return state;
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCSTR name) {
  const DWORD thread_id = GetCurrentThreadId();
  if (!name || !*name) {
    auto mutex = std::make_shared<MutexObject>();
    if (initial_owner) {
      std::lock_guard lock(WaitHub::Lock());
      mutex->TryAcquire(thread_id);
    }
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::move(mutex));
  }
  bool existed = false;
  auto state = AttachNamed(name, true, existed);
  if (!state) return FailWith(ERROR_ACCESS_DENIED, HANDLE{});
  auto mutex = std::make_shared<NamedMutexObject>(std::move(state));
  // As on Windows, asking for ownership of a mutex that already exists is ignored.
  if (initial_owner && !existed) {
    std::lock_guard lock(WaitHub::Lock());
    mutex->TryAcquire(thread_id);
    mutex->TakeAbandoned();
  }
  HANDLE handle = InsertHandle(std::move(mutex));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

extern "C" HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR name) {
  if (!name || !*name) return FailWith(ERROR_INVALID_PARAMETER, HANDLE{});
  bool existed = false;
  auto state = AttachNamed(name, false, existed);
  if (!state) return FailWith(ERROR_FILE_NOT_FOUND, HANDLE{});
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(std::make_shared<NamedMutexObject>(std::move(state)));
}

extern "C" BOOL WINAPI ReleaseMutex(HANDLE mutex) {
  auto object = LookupHandleAs<MutexObject>(mutex);
  if (!object) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  BOOL result;
  {
    std::lock_guard lock(WaitHub::Lock());
    result = object->Release(GetCurrentThreadId());
  }
  // Another handle of this process may name the same mutex: a named one wakes every waiter.
  if (object->ChangesOutsideProcess())
    WaitHub::Notify();
  else
    WaitHub::Notify(object.get());
  return result;
}
