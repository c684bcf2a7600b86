// The analysis library's messages that start-up and the slot handlers rely
// on: printers that appear, are named, get their language monitor port or
// go, and the analysis's dialog that the message loop must serve. Pointers
// in the parameters are valid only during the call; everything is copied.
#include "statmon_internal.h"

namespace trsm::statmon {
namespace {

struct Pair {
  std::string port;
  std::string driver;
};

Pair ReadPair(LPARAM lparam) {
  const auto* pair = reinterpret_cast<const PortPair*>(lparam);
  if (!pair) return {};
  return {pair->port ? pair->port : "", pair->driver ? pair->driver : ""};
}

std::string ReadText(uintptr_t value) {
  const char* text = reinterpret_cast<const char*>(value);
  return text ? std::string(text) : std::string();
}

void OnAddPrinter(MonitorState& state, const Pair& pair) {
  if (pair.port.empty()) return;
  KnownPrinter* printer = state.printers.Find(pair.port);
  if (!printer) {
    state.printers.Add(pair.port, pair.driver);
    return;
  }
  printer->driver = pair.driver;
}

void OnPrinterName(MonitorState& state, const std::string& name, const std::string& port) {
  KnownPrinter* printer = state.printers.Find(port);
  if (!printer) return;
  printer->printer = name;
  state.statcore.SetPrinterName(port.c_str(), name.c_str());
  if (port == state.displayed_port && IsWindowVisible(state.display) && !IsIconic(state.display))
    SetDisplayTitle(state, *printer);
}

void OnRemovePrinter(MonitorState& state, const std::string& port) {
  KnownPrinter* printer = state.printers.Find(port);
  if (!printer || printer->opened_by_langmon || state.printers.size() == 1) return;
  state.printers.Remove(port);
  if (state.displayed_port == port) state.displayed_port.clear();
}

}  // namespace

LRESULT OnAnalysisMessage(MonitorState& state, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kScmAddPrinter: OnAddPrinter(state, ReadPair(lparam)); return 0;
    case kScmSelectPrinter: {
      Pair pair = ReadPair(lparam);
      if (KnownPrinter* printer = state.printers.Find(pair.port)) {
        printer->driver = pair.driver;
        state.displayed_port = pair.port;
      }
      return 0;
    }
    case kScmPrinterName: OnPrinterName(state, ReadText(wparam), ReadText(static_cast<uintptr_t>(lparam))); return 0;
    case kScmRemovePrinter: OnRemovePrinter(state, ReadText(static_cast<uintptr_t>(lparam))); return 0;
    case kScmDialogOpen: state.statcore_dialog = reinterpret_cast<HWND>(lparam); return 0;
    case kScmDialogClosed: state.statcore_dialog = nullptr; return 0;
    case kScmLangmonPort:
      if (KnownPrinter* printer = state.printers.Find(ReadText(wparam))) printer->langmon_port = ReadText(lparam);
      return 0;
    default: return 0;
  }
}

}  // namespace trsm::statmon
