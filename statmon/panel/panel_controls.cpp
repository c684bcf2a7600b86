// Panel lock states, the keyboard ring and the hot keys.
#include <panel/panel_controls.h>

#include <cctype>

namespace trsm::statmon {

PanelLockStates PanelLockFor(int lock, const PrinterEntry& displayed) {
  // Only the value 1 locks; every other value unlocks.
  const bool locked = lock == 1;
  PanelLockStates states{};
  states.labels_enabled = !locked;
  states.progress_text_enabled = !locked && displayed.progress_mode != 0;
  // Even when unlocked, the page count stays disabled while job_counted is 1 or the job is
  // announced.
  states.page_count_enabled = !locked && displayed.job_counted != 1 && !displayed.job_announced;
  states.clear_port_comment = locked;
  states.progress_mode_off = locked;
  return states;
}

std::vector<RingButton> StatusPageRing(bool option_visible, bool cancel_enabled, bool utility_enabled) {
  return {{kCtlOptionButton, option_visible}, {kCtlCancelButton, cancel_enabled}, {kCtlUtilityButton, utility_enabled}};
}

std::vector<RingButton> GuidancePageRing(bool option_usable, bool previous_enabled, bool next_enabled) {
  return {{kCtlOptionButton, option_usable}, {1200, previous_enabled}, {1201, next_enabled}};
}

int NextInRing(std::span<const RingButton> ring, int current, bool backwards) {
  const int size = static_cast<int>(ring.size());
  if (size == 0) return 0;
  int at = -1;
  // If an id occurs twice the last match wins. An id that is not in the ring leaves `at` at -1.
  for (int i = 0; i < size; ++i)
    if (ring[i].id == current) at = i;
  // From outside the ring, forward starts before the first and backward after the last.
  if (at < 0) at = backwards ? 0 : size - 1;
  // Trying `size` steps visits every button once and ends on `current` itself, so a current button
  // that is the only usable one is returned.
  for (int step = 1; step <= size; ++step) {
    // Adding size before the second modulo keeps the index non-negative when stepping backwards.
    // For example, size 3, at 0, step 1: (-1 % 3 + 3) % 3 = 2.
    const int i = ((backwards ? at - step : at + step) % size + size) % size;
    if (ring[i].usable) return ring[i].id;
  }
  return 0;
}

int HotKeyButton(char typed, std::string_view cancel_key, std::string_view utility_key, bool cancel_enabled,
                 bool utility_enabled) {
  // Only the first character of each key counts. Both sides go through tolower as unsigned char,
  // so negative chars are valid input.
  auto same = [typed](std::string_view key) {
    return !key.empty() && std::tolower(static_cast<unsigned char>(key[0])) ==
                               std::tolower(static_cast<unsigned char>(typed));
  };
  // Cancel is checked first, so if both keys share a letter the cancel button wins.
  if (cancel_enabled && same(cancel_key)) return kCtlCancelButton;
  if (utility_enabled && same(utility_key)) return kCtlUtilityButton;
  return 0;
}

}  // namespace trsm::statmon
