// Kernel objects behind HANDLE values, and the one place where waiting on
// them is coordinated.
//
// Every HANDLE names an entry of a process-wide table (as Windows keeps one
// per process); the entry holds a shared reference, so an object stays alive
// while any handle or running operation uses it. Waitable objects change state
// only under the wait lock and wake waiters through WaitHub::Notify.
#pragma once

#include <platform/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace trsm::platform {

class KernelObject {
 public:
  virtual ~KernelObject() = default;

  // Waiting protocol; all three are called with the wait lock held.
  // TryAcquire takes the object for `thread_id` when it is signalled (an
  // auto-reset event resets, a mutex becomes owned) and answers whether it did.
  virtual bool IsWaitable() const { return false; }
  virtual bool TryAcquire(DWORD /*thread_id*/) { return false; }
  // Gives back what TryAcquire took (used when a wait for all objects fails
  // part way).
  virtual void UndoAcquire(DWORD /*thread_id*/) {}
  // True when the object's state can change without a Notify (another
  // process): waiters then watch its change notice.
  virtual bool ChangesOutsideProcess() const { return false; }
  // For such an object: a new file descriptor, owned by the caller, that
  // becomes readable when the object may have changed; -1 when there is
  // none, and a waiter then polls.
  virtual int OpenChangeNotice() { return -1; }
  // True when the last acquisition found the object abandoned by a dead owner.
  virtual bool TakeAbandoned() { return false; }
};

// Handle table of the process.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// The lock under which waitable objects change state, and the waiting
// threads. Each waiting thread registers for the objects it waits on and is
// woken only when one of them changes, so that a busy object does not wake
// every sleeping thread of the process.
class WaitHub {
 public:
  static std::mutex& Lock();
  // Wakes the waiters of `object`; call after its state changed, without the lock.
  static void Notify(const KernelObject* object);
  // Wakes every waiter; call after a state change, without the lock.
  static void Notify();
  static std::condition_variable& Condition();

  // A waiting thread, registered from construction to destruction (both
  // with the lock held) for the objects it waits on.
  class Waiter {
   public:
    Waiter(const KernelObject* const* objects, size_t count);
    ~Waiter();
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    bool WaitsOn(const KernelObject* object) const;
    std::condition_variable& condition() { return condition_; }

   private:
    const KernelObject* const* objects_;
    size_t count_;
    std::condition_variable condition_;
  };
};

}  // namespace trsm::platform
