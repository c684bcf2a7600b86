// The display window's printer entries: one per port the analysis library
// has reported, in order of creation, each with its request record (the
// names the port service and the command line use, and the flags that say
// how the entry came and where its job stands).
#pragma once

#include <classification/status_descriptor.h>
#include <settings/startup_printers.h>

#include <platform/win32.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string_view>

namespace trsm::statmon {

inline constexpr size_t kDriverNameBytes = 64;
inline constexpr size_t kInkTextBytes = 1024;
inline constexpr size_t kWarningTextBytes = 256;
inline constexpr int kWarningSlots = 6;
// Warning bits before the first SCM_WARNINGS of an entry.
inline constexpr int32_t kNoWarningsYet = -32768;
// A model resource library whose load failed.
inline const HMODULE kFailedLibrary = reinterpret_cast<HMODULE>(static_cast<intptr_t>(-1));

struct RequestRecord {
  RequestNames names;                    // port, driver, printer: for the port service and the command line
  bool opened_by_langmon = false;        // the entry came from a command line
  bool job_view_ended = false;           // no job is being followed
  bool monitoring_started = false;
  bool name_changed = false;             // the printer's queue name changed (printer discovery)
  bool status_from_portcom = false;
  bool job_started_seen = false;
  bool job_ended_seen = false;
  bool driver_version_mismatch = false;
};

struct PrinterEntry {
  char key[kNameTextBytes] = {};  // port name
  char driver[kDriverNameBytes] = {};
  char langmon_port[kNameTextBytes] = {};
  HMODULE model_resources = nullptr;  // null: none loaded; kFailedLibrary: the load failed
  UINT menu_id = 0;                   // 0: no printer-menu item; else 0x7000 + a running number
  char printer_name[kNameTextBytes] = {};
  char port_comment[kNameTextBytes] = {};
  int32_t progress_mode = 0;
  int32_t job_counted = 0;
  bool job_announced = false;
  int32_t progress = 0;
  int32_t page_count = 0;
  uint16_t doc_present = 0;
  int32_t dsc_code = 0;
  char ink_text[kInkTextBytes] = {};
  char ink_text_shown[kInkTextBytes] = {};
  uint16_t cartridge_kind[2] = {};  // left and right slot
  int32_t warning_bits = kNoWarningsYet;
  int32_t single_warnings[2] = {};
  int32_t warning_slots[kWarningSlots] = {};
  char warning_text1[kWarningTextBytes] = {};  // w1 and w2 of the status text
  char warning_text2[kWarningTextBytes] = {};
  int32_t cancel_lock = 0;
  statcore::StatusDescriptor main_status{};
  statcore::StatusDescriptor detail_status{};
  bool detail_shown = false;
  uint32_t lever_text_id = 0;
  int32_t doc_bits = 0;
  int32_t ink_level_bits = 0;
  int32_t ink_level_bits_shown = 0;
  uint16_t cartridge_set_bits = 0;
  bool job_held = false;
  int32_t cil_state = -1;  // -1 unknown, 0, 1
  RequestRecord request;
};

// The entries in order of creation, and the displayed one.
class PrinterList {
 public:
  PrinterEntry* Find(std::string_view port);
  // A new entry at the end, as SCM_ADD_PRINTER makes it: key and driver
  // (also into the request record), no warnings received yet, CIL unknown.
  PrinterEntry& Append(std::string_view port, std::string_view driver);
  // Unlinks and frees the entry (the displayed entry is forgotten with it);
  // answers whether there was one.
  bool Erase(std::string_view port);

  PrinterEntry* displayed() const { return displayed_; }
  void set_displayed(PrinterEntry* entry) { displayed_ = entry; }
  bool IsDisplayed(const PrinterEntry& entry) const { return displayed_ == &entry; }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::list<std::unique_ptr<PrinterEntry>> entries_;
  PrinterEntry* displayed_ = nullptr;
};

// Copies `text` into a fixed field, cut to fit, the rest zero-filled.
template <size_t N>
void SetText(char (&field)[N], std::string_view text) {
  size_t length = text.size() < N - 1 ? text.size() : N - 1;
  for (size_t i = 0; i < N; ++i) field[i] = i < length ? text[i] : '\0';
}

}  // namespace trsm::statmon
