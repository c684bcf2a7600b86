// The printer entry list.
#include <entries/printer_entry.h>

#include <algorithm>

namespace trsm::statmon {

// The whole zero-terminated key must equal port exactly, so "LPT1" and "lpt1:" are different ports
// from "LPT1:". The first entry in creation order wins.
PrinterEntry* PrinterList::Find(std::string_view port) {
  auto found = std::find_if(entries_.begin(), entries_.end(),
                            [port](const auto& entry) { return std::string_view(entry->key) == port; });
  return found == entries_.end() ? nullptr : found->get();
}

// Texts longer than their fields are cut by SetText. The returned reference stays valid until
// Erase, because each entry is its own heap object owned by the list.
PrinterEntry& PrinterList::Append(std::string_view port, std::string_view driver) {
  auto entry = std::make_unique<PrinterEntry>();
  SetText(entry->key, port);
  SetText(entry->driver, driver);
  SetText(entry->request.names.port, port);
  SetText(entry->request.names.driver, driver);
  entries_.push_back(std::move(entry));
  return *entries_.back();
}

bool PrinterList::Erase(std::string_view port) {
  auto found = std::find_if(entries_.begin(), entries_.end(),
                            [port](const auto& entry) { return std::string_view(entry->key) == port; });
  if (found == entries_.end()) return false;
  // displayed_ is cleared before the entry is freed, so it never points at a destroyed entry.
  if (displayed_ == found->get()) displayed_ = nullptr;
  entries_.erase(found);
  return true;
}

}  // namespace trsm::statmon
