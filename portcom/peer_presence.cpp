// Clients that end without saying goodbye. Every client reads a slot of its
// own (COMtosm, COMtoLST, <port>\COMtolm), and a slot goes with the process
// that created it; so a client whose slot has no reader has ended, and what
// it held is let go as its last message would have done.
#include "portcom/port_service_internal.h"

#include <mailslot/channel_names.h>
#include <mailslot/service_side.h>

namespace trsm::portcom {

bool SlotHasReader(const std::string& name) {
  HANDLE slot = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (slot == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_FILE_NOT_FOUND;  // only "nobody there" counts
  CloseHandle(slot);
  return true;
}

void PortService::ReleaseVanishedPeers(const std::function<bool(const std::string&)>& has_reader) {
  using trsm::mailslot::Channel;
  using trsm::mailslot::ChannelName;
  for (PortEntry* entry = ports_; entry;) {
    PortEntry* next = entry->next;  // releasing may delete the entry
    if (entry->interest & kHeldByLangmon) {
      const char* slot_port = entry->langmon_slot[0] ? entry->langmon_slot : entry->port;
      if (!has_reader(trsm::mailslot::ServiceToLangmonName(slot_port))) ReleaseFromLangmon(*entry);
    }
    entry = next;
  }
  if (ports_ && !has_reader(ChannelName(Channel::kComToSm))) {
    for (PortEntry* entry = ports_; entry;) {
      PortEntry* next = entry->next;
      if (entry->interest & kWatchedForMonitor) StopMonitoring(*entry);
      entry = next;
    }
  }
  if (lst_attached_ && !has_reader(ChannelName(Channel::kComToLst))) DetachLstClient();
}

}  // namespace trsm::portcom
