// SIGTERM and SIGINT turn into one call of the session-end handler, made on a
// platform thread (never inside the signal handler), so the handler may post
// messages, take locks and write the registry.
#include <platform/session.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace trsm::platform {
namespace {

std::atomic<bool> g_session_ending{false};
int g_signal_pipe[2] = {-1, -1};

struct HandlerSlot {
  std::mutex mutex;
  std::function<void()> handler;
  bool watcher_started = false;
};

HandlerSlot& Slot() {
  static HandlerSlot* slot = new HandlerSlot;
  return *slot;
}

void OnSignal(int) {
  g_session_ending.store(true);
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = ::write(g_signal_pipe[1], &byte, 1);
}

void Watch() {
  char byte;
  while (::read(g_signal_pipe[0], &byte, 1) != 1) {
  }
  std::function<void()> handler;
  {
    HandlerSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    handler = slot.handler;
  }
  if (handler) handler();
}

void SetSignalAction(void (*action)(int)) {
  struct sigaction settings{};
  settings.sa_handler = action;
  sigemptyset(&settings.sa_mask);
  ::sigaction(SIGTERM, &settings, nullptr);
  ::sigaction(SIGINT, &settings, nullptr);
}

}  // namespace

void SetSessionEndHandler(std::function<void()> handler) {
  HandlerSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  slot.handler = std::move(handler);
  if (!slot.handler) {
    SetSignalAction(SIG_DFL);
    return;
  }
  if (!slot.watcher_started) {
    if (::pipe2(g_signal_pipe, O_CLOEXEC) != 0) return;
    std::thread(Watch).detach();
    slot.watcher_started = true;
  }
  SetSignalAction(OnSignal);
}

bool SessionEnding() { return g_session_ending.load(); }

}  // namespace trsm::platform
