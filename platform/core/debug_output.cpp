// OutputDebugStringA and its test sink.
#include <platform/debug.h>

#include <cstdio>
#include <mutex>

namespace {

struct Sink {
  std::mutex mutex;
  std::function<void(const std::string&)> function;
};

Sink& TheSink() {
  // Allocated once and never freed, so the sink stays usable for threads still writing while the
  // process exits.
  static Sink* sink = new Sink;
  return *sink;
}

}  // namespace

namespace trsm::platform::testing {
void SetDebugOutputSink(std::function<void(const std::string&)> sink) {
  Sink& slot = TheSink();
  std::lock_guard lock(slot.mutex);
  slot.function = std::move(sink);
}
}  // namespace trsm::platform::testing

extern "C" void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  Sink& slot = TheSink();
  std::lock_guard lock(slot.mutex);
  // The sink runs with the mutex held, so calls from different threads reach it one at a time, and
  // SetDebugOutputSink waits for a running call to return.
  if (slot.function) {
    slot.function(text);
  } else {
    std::fputs(text, stderr);
  }
}
