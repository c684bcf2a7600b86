// What the service does when a client comes or goes as a whole: the port
// the language monitor names on the command line, the LST client's detach,
// and the end of the session.
#include "portcom/poll_cycle.h"
#include "portcom/port_service_internal.h"

namespace trsm::portcom {
namespace {

// Codes after which a port entry's own records no longer stand for the port.
bool PortGaveUp(int32_t code) {
  return code == kCodeCannotMonitor || code == kCodeNotBidirectional || code == kCodeParallelOverUsb ||
         code == kCodeSerialOrInfrared;
}

}  // namespace

void PortService::HoldForLangmon(const char* port, const char* alias) {
  PortEntry& entry = *FindOrCreatePort(port);
  entry.interest |= kHeldByLangmon;
  CopyName(entry.langmon_slot, alias && alias[0] ? alias : port);
  if (alias && alias[0]) {
    CopyName(entry.channel.alias, std::string_view(alias).substr(0, kAliasBytes - 1));
    entry.channel.use_alias = 1;
  }
}

void PortService::DetachLstClient() {
  for (LstEntry* lst = lst_entries_; lst; lst = lst->next) {
    PortEntry* entry = FindPort(lst->port);
    if (!entry && lst->channel.operations) {
      uint8_t reply[kReplyBufferBytes];
      DWORD length = 0;
      lst->channel.abort = 0;
      PollOnce(lst->channel, reply, &length, kModeClosing, lst->port, lst->printer, registry_);
    }
    const bool port_gave_up = !entry || PortGaveUp(entry->last_code);
    const bool entry_keeps_record = entry && !port_gave_up && std::strcmp(entry->driver, lst->driver) == 0;
    if (!entry_keeps_record)
      registry_.WriteModelState(kCodeNoLongerMonitored, lst->channel.expected_model, lst->driver, lst->channel,
                                lst->port);
    if (port_gave_up) registry_.WritePortState(lst->port, kCodeNoLongerMonitored, lst->channel.device_id, lst->channel);
  }
  while (lst_entries_) DeleteLst(lst_entries_);
  lst_attached_ = false;
  RequestSelfCloseWhenIdle();
}

void PortService::EndSession() {
  for (PortEntry* entry = ports_; entry; entry = entry->next) StopWorker(*entry);
  if (!lst_attached_) return;
  for (LstEntry* lst = lst_entries_; lst; lst = lst->next) lst->closing = 1;
}

}  // namespace trsm::portcom
