// Threads made by CreateThread: waitable, with an exit code, and announced
// to the loaded modules' entry points.
#include <platform/error.h>
#include <platform/module.h>
#include <platform/sync.h>

#include "core/kernel_object.h"
#include "core/last_error.h"
#include "module/module_internal.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <future>

namespace trsm::platform {
namespace {

// Windows treats the requested size as a first commitment and grows the
// stack up to a megabyte; a Linux stack does not grow, so never go below that.
constexpr size_t kMinimumStackBytes = 1u << 20;

// TryAcquire succeeds once Run has set finished_ and never clears it. After that, every waiter is
// released, now and later.
class ThreadObject final : public KernelObject {
 public:
  ThreadObject(LPTHREAD_START_ROUTINE start, LPVOID parameter) : start_(start), parameter_(parameter) {}

  bool IsWaitable() const override { return true; }
  bool TryAcquire(DWORD) override { return finished_; }

  // Modules see the attach before the start routine runs and the detach after it returns. The exit
  // code and finished_ change together under the wait lock, so ExitCode and waiters never see one
  // without the other.
  void Run() {
    NotifyModulesOfThread(DLL_THREAD_ATTACH);
    DWORD code = start_(parameter_);
    NotifyModulesOfThread(DLL_THREAD_DETACH);
    {
      std::lock_guard lock(WaitHub::Lock());
      exit_code_ = code;
      finished_ = true;
    }
    WaitHub::Notify(this);
  }

  // This answers STILL_ACTIVE until Run has finished.
  DWORD ExitCode() {
    std::lock_guard lock(WaitHub::Lock());
    return finished_ ? exit_code_ : STILL_ACTIVE;
  }

 private:
  LPTHREAD_START_ROUTINE start_;
  LPVOID parameter_;
  bool finished_ = false;  // guarded by the wait lock
  DWORD exit_code_ = 0;
};

// The block is allocated on the heap and passed through pthread_create's single pointer argument.
// It carries a reference to the thread object to the new thread.
struct StartBlock {
  std::shared_ptr<ThreadObject> thread;
  std::promise<DWORD> id;  // the creator learns the new thread's id before returning
};

void* ThreadMain(void* argument) {
  // The shared_ptr is copied before the block is freed, so the thread object stays alive through
  // Run. set_value releases CreateThread's id.get().
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(argument));
  std::shared_ptr<ThreadObject> thread = block->thread;
  block->id.set_value(GetCurrentThreadId());
  block.reset();
  thread->Run();
  return nullptr;
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                                      LPVOID parameter, DWORD flags, LPDWORD thread_id) {
  if (!start) return FailWith(ERROR_INVALID_PARAMETER, HANDLE{});
  if (flags & CREATE_SUSPENDED) return FailWith(ERROR_NOT_SUPPORTED, HANDLE{});
  auto thread = std::make_shared<ThreadObject>(start, parameter);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // The thread is detached because it is never joined. Its end is reported through finished_ and
  // the wait hub instead.
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  size_t default_size = 0;
  pthread_attr_getstacksize(&attributes, &default_size);
  // The stack size is the largest of the requested size, 1 MiB and the default. For example, a 64
  // KiB request with an 8 MiB default gives 8 MiB.
  pthread_attr_setstacksize(&attributes, std::max({stack_size, kMinimumStackBytes, default_size}));
  auto* block = new StartBlock{thread, {}};
  std::future<DWORD> id = block->id.get_future();
  pthread_t native;
  int error = pthread_create(&native, &attributes, ThreadMain, block);
  pthread_attr_destroy(&attributes);
  // The thread never started, so the creator still owns the block.
  if (error != 0) {
    delete block;
    return FailWith(ErrorFromErrno(error), HANDLE{});
  }
  // This blocks until ThreadMain has reported the new thread's id.
  DWORD new_id = id.get();
  if (thread_id) *thread_id = new_id;
  return InsertHandle(std::move(thread));
}

extern "C" BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exit_code) {
  auto object = LookupHandleAs<ThreadObject>(thread);
  // A null exit_code pointer also reports ERROR_INVALID_HANDLE.
  if (!object || !exit_code) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  *exit_code = object->ExitCode();
  return TRUE;
}

// gettid gives a kernel id for each thread, whereas getpid is shared by all threads of the
// process.
extern "C" DWORD WINAPI GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }
extern "C" DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
