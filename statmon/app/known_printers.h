// The printers the analysis has reported to the status monitor, keyed by
// port, with the names the monitor asks the port service about and the
// flags start-up, the hand-over and the slot handlers need. The display
// window's full printer entries grow from this.
#pragma once

#include <string>
#include <list>

namespace trsm::statmon {

struct KnownPrinter {
  std::string port;          // the key, as the analysis names it
  std::string driver;
  std::string printer;       // the queue name
  std::string langmon_port;  // the language monitor's name for the port; empty: the key
  bool opened_by_langmon = false;
  bool monitoring_started = false;
  bool status_from_service = false;
  bool driver_version_mismatch = false;
};

class KnownPrinters {
 public:
  KnownPrinter* Find(const std::string& port);
  // The printer of `port`, made when it is not known yet.
  KnownPrinter& Add(const std::string& port, const std::string& driver);
  void Remove(const std::string& port);
  bool empty() const { return printers_.empty(); }
  size_t size() const { return printers_.size(); }

  // The port a per-port channel to the language monitor takes for `key`:
  // the printer's language monitor port when it has one, else the key.
  std::string LangmonPort(const std::string& key);

 private:
  std::list<KnownPrinter> printers_;  // a list, so a found printer stays put while others come and go
};

}  // namespace trsm::statmon
