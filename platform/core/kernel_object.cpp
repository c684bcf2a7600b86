// The process handle table and the wait hub.
#include "core/kernel_object.h"

#include <platform/error.h>

#include <unordered_map>
#include <vector>

namespace trsm::platform {
namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Handle values are multiples of 4 starting above the pseudo handles, as on
  // Windows, so they never collide with INVALID_HANDLE_VALUE or NULL.
  uintptr_t next_value = 0x100;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // lives until exit: threads may outlive statics
  return *table;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  // Values run 0x100, 0x104, 0x108 and so on and are never handed out again, so a closed handle's
  // value stays unknown to later lookups.
  uintptr_t value = table.next_value;
  table.next_value += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == table.objects.end()) return nullptr;
  // A copy of the shared reference is returned, so the object outlives a RemoveHandle by another
  // thread while the caller still uses it.
  return it->second;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == table.objects.end()) return nullptr;
  // The object is moved out and returned, so if this was its last reference it is destroyed by the
  // caller after the table lock is released.
  std::shared_ptr<KernelObject> object = std::move(it->second);
  table.objects.erase(it);
  return object;
}

std::mutex& WaitHub::Lock() {
  // Leaked on purpose, like the table, so that waiting threads can still lock it during exit.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::condition_variable& WaitHub::Condition() {
  static std::condition_variable* condition = new std::condition_variable;
  return *condition;
}

namespace {

// The registered waiters; guarded by the wait lock.
std::vector<WaitHub::Waiter*>& Waiters() {
  // Nothing here locks; every caller must hold the wait lock.
  static auto* waiters = new std::vector<WaitHub::Waiter*>;
  return *waiters;
}

}  // namespace

// Only the pointer to the array is kept, so the caller's array must outlive the waiter.
WaitHub::Waiter::Waiter(const KernelObject* const* objects, size_t count) : objects_(objects), count_(count) {
  Waiters().push_back(this);
}

WaitHub::Waiter::~Waiter() { std::erase(Waiters(), this); }

bool WaitHub::Waiter::WaitsOn(const KernelObject* object) const {
  for (size_t i = 0; i < count_; ++i)
    if (objects_[i] == object) return true;
  return false;
}

// Each waiter has its own condition, so only the threads that wait on this object wake up.
void WaitHub::Notify(const KernelObject* object) {
  std::lock_guard lock(Lock());
  for (Waiter* waiter : Waiters())
    if (waiter->WaitsOn(object)) waiter->condition().notify_one();
}

void WaitHub::Notify() {
  {
    std::lock_guard lock(Lock());
    for (Waiter* waiter : Waiters()) waiter->condition().notify_one();
  }
  // The shared condition is notified after the lock is released; the per-waiter conditions are
  // notified while it is held.
  Condition().notify_all();
}

}  // namespace trsm::platform
