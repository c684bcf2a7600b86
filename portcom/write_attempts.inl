// The write loop shared by every port kind (see port_access.h).
#pragma once

namespace trsm::portcom {

template <class WriteOnce>
BOOL WriteWithAttempts(WriteOnce write_once, const uint8_t* data, DWORD length, DWORD* written, int write_mode,
                       const AbortFlag* abort_flag, int wait_steps, bool stop_on_abort) {
  auto aborted = [&] { return abort_flag && abort_flag->load(std::memory_order_relaxed) == 1; };
  DWORD total = 0;
  BOOL last_complete = FALSE;
  for (int attempt = write_mode; attempt < 3; ++attempt) {
    if (stop_on_abort && aborted()) break;
    DWORD remaining = length - total;
    DWORD taken = 0;
    BOOL ok = write_once(data + total, remaining, &taken);
    taken = taken > remaining ? remaining : taken;
    total += taken;
    last_complete = ok && taken == remaining;
    if (last_complete) break;
    if (attempt < 2) {
      for (int step = 0; step < wait_steps; ++step) {
        if (aborted()) {
          if (written) *written = total;
          return FALSE;
        }
        Sleep(100);
      }
    }
  }
  if (written) *written = total;
  return last_complete;
}

}  // namespace trsm::portcom
