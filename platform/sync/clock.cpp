// Sleeping, the tick count and the system time.
#include <platform/sync.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

// Added to every GetTickCount result. The addition is in DWORD and wraps modulo 2^32, so an offset
// of 0xFFFFFF00 makes the count pass zero within 256 ms. The value is atomic so a test can change
// it while other threads read the count.
std::atomic<DWORD> g_tick_offset_ms{0};

// This is the gap between the Unix epoch and the FILETIME epoch of 1601.
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;

// tm_year counts from 1900 and tm_mon from 0, hence the adjustments. Milliseconds come from the
// nanoseconds by truncation, so 999,999,999 ns gives 999.
SYSTEMTIME FromTm(const std::tm& parts, long nanoseconds) {
  SYSTEMTIME time;
  time.wYear = static_cast<WORD>(parts.tm_year + 1900);
  time.wMonth = static_cast<WORD>(parts.tm_mon + 1);
  time.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  time.wDay = static_cast<WORD>(parts.tm_mday);
  time.wHour = static_cast<WORD>(parts.tm_hour);
  time.wMinute = static_cast<WORD>(parts.tm_min);
  time.wSecond = static_cast<WORD>(parts.tm_sec);
  time.wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
  return time;
}

}  // namespace

namespace trsm::platform::testing {
void SetTickCountOffset(DWORD offset_ms) { g_tick_offset_ms = offset_ms; }
}  // namespace trsm::platform::testing

extern "C" void WINAPI Sleep(DWORD milliseconds) {
  // The milliseconds are split into seconds and nanoseconds. For example, 1500 gives 1 s and
  // 500,000,000 ns.
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // On EINTR, nanosleep stores the time still left in `wait`, so the loop sleeps only the
  // remainder instead of starting the full delay again.
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

extern "C" DWORD WINAPI GetTickCount() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // For example, 12 s and 345,678,901 ns gives 12345. The cast to DWORD wraps after about 49.7
  // days.
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms) + g_tick_offset_ms.load();
}

extern "C" void WINAPI GetSystemTimeAsFileTime(LPFILETIME file_time) {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  // FILETIME counts 100 ns intervals since 1601. For example, tv_sec 0 gives 116444736000000000.
  uint64_t ticks = (static_cast<uint64_t>(now.tv_sec) + kSecondsFrom1601To1970) * 10000000ull +
                   static_cast<uint64_t>(now.tv_nsec) / 100u;
  file_time->dwLowDateTime = static_cast<DWORD>(ticks);
  file_time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

extern "C" void WINAPI GetLocalTime(LPSYSTEMTIME local_time) {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Local time uses localtime_r, which applies the time zone. GetSystemTime below uses gmtime_r,
  // which gives UTC.
  std::tm parts{};
  ::localtime_r(&now.tv_sec, &parts);
  *local_time = FromTm(parts, now.tv_nsec);
}

extern "C" void WINAPI GetSystemTime(LPSYSTEMTIME system_time) {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm parts{};
  ::gmtime_r(&now.tv_sec, &parts);
  *system_time = FromTm(parts, now.tv_nsec);
}
