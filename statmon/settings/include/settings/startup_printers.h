// The printers remembered for the start-up entry: one parameter text per
// printer that the language monitor had the monitor open for, kept during
// the run and written as "ResParams" values beside the start-up entry.
#pragma once

#include <settings/settings_block.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trsm::statmon {

inline constexpr size_t kNameTextBytes = 256;
inline constexpr size_t kParameterTextBytes = 512;  // at most 511 characters and the NUL
inline constexpr int kLptSlots = 9;
inline constexpr int kListRecords = 16;
// Every text of the LPT slots and the two lists: the most values ever written.
inline constexpr int kMostStartupValues = kLptSlots + 2 * kListRecords;

inline constexpr const char* kStartupTitle = "TR Status Monitor 540.lnk";

// The three names of a printer as a command line gives them: port, driver
// display name, printer (queue) name. A request record begins with them.
struct RequestNames {
  char port[kNameTextBytes] = {};
  char driver[kNameTextBytes] = {};
  char printer[kNameTextBytes] = {};
};

// "port;driver;printer;", the form of the monitor's three-field command line,
// cut to 511 characters.
std::string ParameterText(const RequestNames& names);

// "ResParams" for k = 1, else "ResParams" and k in decimal.
std::string StartupValueName(int k);

struct PortRecord {
  int32_t port_number = 0;
  char text[kParameterTextBytes] = {};
};

// Records in ascending order of port number.
struct PortList {
  std::array<PortRecord, kListRecords> records{};
  int count = 0;
};

// What the caller knows of the program: its start mode (0: nothing of the
// start-up values changes) and the start-up program's file name.
struct StartupContext {
  int start_mode = 0;
  std::string aux_service_file;  // e.g. "auxsvc.exe", in the system directory
};

class StartupPrinters {
 public:
  // Remembers one printer: normalises the names' port in place, then files
  // the parameter text by the port's form (LPT1: to LPT9:, TRUSBPRN..,
  // UVKV1394_..); other ports are not remembered.
  void Record(RequestNames& names);

  // Empties the LPT slots (start-up does this).
  void ClearLptSlots();

  // Writes the values and the start-up entry when "StartUp" is on and a
  // printer is remembered, else removes them (keeping "ResTitle" and the
  // entry while the list client's "StartUpLST" is set, which is read into
  // `settings`). Nothing happens in start mode 0.
  void SaveStartupParameters(const StartupContext& context, SettingsBlock& settings) const;

  const std::array<std::array<char, kParameterTextBytes>, kLptSlots>& lpt_slots() const { return lpt_; }
  const PortList& usb() const { return usb_; }
  const PortList& ieee1394() const { return ieee1394_; }

 private:
  bool AnyRemembered() const;

  std::array<std::array<char, kParameterTextBytes>, kLptSlots> lpt_{};
  PortList usb_;
  PortList ieee1394_;
};

// Deletes "ResParams" to "ResParams41" where they exist.
void ClearStartupValues(HKEY key);

}  // namespace trsm::statmon
