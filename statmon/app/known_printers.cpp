// The printers the status monitor knows, by port.
#include "known_printers.h"

#include <algorithm>

namespace trsm::statmon {

// Searches by exact port text; the pointer stays valid until that port is removed, because list
// nodes never move.
KnownPrinter* KnownPrinters::Find(const std::string& port) {
  auto it = std::find_if(printers_.begin(), printers_.end(), [&](const KnownPrinter& p) { return p.port == port; });
  return it == printers_.end() ? nullptr : &*it;
}

KnownPrinter& KnownPrinters::Add(const std::string& port, const std::string& driver) {
  // A port that is already known is returned as it is, and a different driver given here is not
  // stored.
  if (KnownPrinter* known = Find(port)) return *known;
  KnownPrinter printer;
  printer.port = port;
  printer.driver = driver;
  printers_.push_back(printer);
  return printers_.back();
}

void KnownPrinters::Remove(const std::string& port) {
  printers_.remove_if([&](const KnownPrinter& p) { return p.port == port; });
}

std::string KnownPrinters::LangmonPort(const std::string& key) {
  KnownPrinter* known = Find(key);
  // An unknown key and a printer with an empty language monitor port both give back the key
  // unchanged.
  return known && !known->langmon_port.empty() ? known->langmon_port : key;
}

}  // namespace trsm::statmon
