// Remembering printers for the start-up entry and writing their values.
#include <settings/startup_entry.h>
#include <settings/startup_printers.h>

#include <catalogue/printer_discovery.h>

#include <algorithm>
#include <cstring>

namespace trsm::statmon {
namespace {

constexpr std::string_view kUsbPrefix = "TRUSBPRN";
constexpr std::string_view kIeee1394Prefix = "UVKV1394_";
constexpr const char* kTitleValue = "ResTitle";

template <size_t N>
void CopyText(char (&out)[N], std::string_view text) {
  // Cuts the text to N-1 characters and zero-fills the rest. The buffer therefore always ends in
  // NUL and keeps no bytes of an older, longer text.
  size_t length = std::min(text.size(), N - 1);
  std::memcpy(out, text.data(), length);
  std::memset(out + length, 0, N - length);
}

// The decimal number after the prefix, read up to the first ":" or ";"
// (digits only; anything else ends it).
int32_t PortNumber(std::string_view port, size_t prefix_length) {
  // For example "TRUSBPRN12:" with prefix length 8 gives 12, and "TRUSBPRNx" gives 0. The bound
  // lets at most 100000000 * 10 + 9 be computed, which still fits in int32.
  int32_t number = 0;
  for (size_t i = prefix_length; i < port.size() && port[i] != ':' && port[i] != ';'; ++i) {
    if (port[i] < '0' || port[i] > '9' || number > 100000000) break;
    number = number * 10 + (port[i] - '0');
  }
  return number;
}

std::string_view PortOfText(const char* text) {
  std::string_view whole(text);
  // The port part is everything before the first ';', or the whole text when it has none.
  return whole.substr(0, whole.find(';'));
}

void RecordInList(PortList& list, std::string_view port, size_t prefix_length, const std::string& text) {
  // A port already in the list only gets its text replaced, keeping its place and number.
  for (int i = 0; i < list.count; ++i) {
    if (PortOfText(list.records[i].text) == port) {
      CopyText(list.records[i].text, text);
      return;
    }
  }
  PortRecord record;
  record.port_number = PortNumber(port, prefix_length);
  CopyText(record.text, text);
  int at = 0;
  while (at < list.count && list.records[at].port_number < record.port_number) ++at;
  if (at >= kListRecords) return;  // a full list keeps its sixteen lower ports
  // Move the later records back one place; the sixteenth falls off a full list.
  for (int i = std::min(list.count, kListRecords - 1); i > at; --i) list.records[i] = list.records[i - 1];
  list.records[at] = record;
  if (list.count < kListRecords) ++list.count;
}

void WriteText(HKEY key, const char* name, const char* text) {
  // The size counts the terminating NUL, as REG_SZ data needs it.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1));
}

}  // namespace

std::string ParameterText(const RequestNames& names) {
  // strnlen keeps a field that fills all 256 bytes without a NUL from being read past its end.
  auto field = [](const char (&text)[kNameTextBytes]) { return std::string_view(text, strnlen(text, kNameTextBytes)); };
  std::string text;
  for (const auto* name : {&names.port, &names.driver, &names.printer}) {
    text += field(*name);
    text += ';';
  }
  // Three full fields and their separators reach 771 characters, so the text is cut to the 511
  // that fit a record.
  if (text.size() > kParameterTextBytes - 1) text.resize(kParameterTextBytes - 1);
  return text;
}

std::string StartupValueName(int k) {
  return k == 1 ? std::string("ResParams") : "ResParams" + std::to_string(k);
}

void StartupPrinters::Record(RequestNames& names) {
  CopyText(names.port, catalogue::NormalisePortName(names.port));
  std::string_view port(names.port);
  const std::string text = ParameterText(names);
  // Ports shaped like "LPTn:" return here whatever n is. Those with n outside 1 to 9, such as
  // "LPT0:", are dropped rather than put into a list.
  if (port.size() >= 5 && port.substr(0, 3) == "LPT" && port[4] == ':') {
    if (port[3] >= '1' && port[3] <= '9') {
      auto& slot = lpt_[port[3] - '1'];
      std::memset(slot.data(), 0, slot.size());
      std::memcpy(slot.data(), text.data(), std::min(text.size(), slot.size() - 1));
    }
    return;
  }
  if (port.starts_with(kUsbPrefix)) {
    RecordInList(usb_, port, kUsbPrefix.size(), text);
  } else if (port.starts_with(kIeee1394Prefix)) {
    RecordInList(ieee1394_, port, kIeee1394Prefix.size(), text);
  }
}

void StartupPrinters::ClearLptSlots() {
  for (auto& slot : lpt_) slot.fill(0);
}

bool StartupPrinters::AnyRemembered() const {
  auto filled = [](const char* text) { return text[0] != '\0'; };
  // Every record is checked, not only the first count, since unused records hold empty texts.
  return std::any_of(lpt_.begin(), lpt_.end(), [&](const auto& slot) { return filled(slot.data()); }) ||
         std::any_of(usb_.records.begin(), usb_.records.end(), [&](const auto& r) { return filled(r.text); }) ||
         std::any_of(ieee1394_.records.begin(), ieee1394_.records.end(),
                     [&](const auto& r) { return filled(r.text); });
}

void ClearStartupValues(HKEY key) {
  // Up to the most that can be written, so no value of a longer list stays
  // behind to start a printer that is no longer remembered.
  for (int i = 1; i <= kMostStartupValues; ++i) {
    const std::string name = StartupValueName(i);
    // The query only tests whether the value exists; its data is not used.
    char text[1024];
    DWORD size = sizeof(text);
    if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS)
      RegDeleteValueA(key, name.c_str());
  }
}

void StartupPrinters::SaveStartupParameters(const StartupContext& context, SettingsBlock& settings) const {
  if (context.start_mode == 0) return;
  HKEY key = OpenSettingsKey();
  if (!key) return;
  // "StartUp" must be exactly 1; any other nonzero value takes the removal path.
  if (settings.start_up == 1 && AnyRemembered()) {
    ClearStartupValues(key);
    // Numbers run on without gaps across the three groups, LPT slots first. LPT2 plus one USB
    // printer, for example, gives "ResParams" and "ResParams2".
    int k = 0;
    auto write = [&](const char* text) {
      if (text[0] == '\0' || k >= kMostStartupValues) return;
      WriteText(key, StartupValueName(++k).c_str(), text);
    };
    for (const auto& slot : lpt_) write(slot.data());
    for (const auto& record : usb_.records) write(record.text);
    for (const auto& record : ieee1394_.records) write(record.text);
    WriteText(key, kTitleValue, kStartupTitle);
    // The key is closed before the entry file is written, since that step does not use it.
    RegCloseKey(key);
    CreateStartupShortcut(kStartupTitle, context.aux_service_file);
    return;
  }
  ClearStartupValues(key);
  DWORD lst = 0;
  DWORD type = 0;
  DWORD size = sizeof(lst);
  // "StartUpLST" is read afresh from the key, not taken from settings; a missing or malformed
  // value counts as 0.
  if (RegQueryValueExA(key, "StartUpLST", nullptr, &type, reinterpret_cast<BYTE*>(&lst), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(lst))
    lst = 0;
  settings.start_up_lst = static_cast<int32_t>(lst);
  // While the list client's switch is set, the title value and the entry stay for it; only the
  // parameter values are removed.
  if (lst == 0) {
    RegDeleteValueA(key, kTitleValue);
    DeleteStartupShortcut(kStartupTitle);
  }
  RegCloseKey(key);
}

}  // namespace trsm::statmon
