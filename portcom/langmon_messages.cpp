// The language monitor's messages on lmtoCOM. While it prints it holds the
// port (interest bit 1): the worker is paused, and the language monitor
// reports the printer's status and device ID itself.
#include "portcom/poll_cycle.h"
#include "portcom/port_service_internal.h"

#include <mailslot/service_side.h>

namespace trsm::portcom {
namespace {

// Message types of lmtoCOM; Known accepts exactly these, and OnLangmonMessage handles each.
enum LangmonType : int16_t {
  kStatusText = 1,
  kDeviceIdText = 2,
  kNotResponding = 257,
  kNoReplyCode = 264,
  kBusyCode = 265,
  kOfflineCode = 268,
  kTakePort = 518,
  kReleasePort = 519,
  kTakePortAs = 520,
  kJobStarts = 774,
  kConnected = 780,
  kRequestCommand = 781,
};

constexpr int16_t kPortReleasedAnswer = 515;

bool Known(int16_t type) {
  switch (type) {
    case kStatusText: case kDeviceIdText: case kNotResponding: case kNoReplyCode: case kBusyCode:
    case kOfflineCode: case kTakePort: case kReleasePort: case kTakePortAs: case kJobStarts: case kConnected:
    case kRequestCommand:
      return true;
    default:
      return false;
  }
}

}  // namespace

void PortService::OnLangmonMessage(std::span<const uint8_t> message) {
  auto parts = TakeApart(message, false);
  // Unknown types are dropped before FindOrCreatePort, so they never create a port entry.
  if (!parts || !Known(parts->type)) return;
  PortEntry& entry = *FindOrCreatePort(parts->port);
  PortChannel& channel = entry.channel;
  const std::string_view item = parts->ItemText();
  switch (parts->type) {
    case kStatusText: {
      // A status text means the printer answered, so any earlier failure code is cleared before
      // the values are stored.
      entry.last_code = 0;
      {
        // ResultLock is held only while the table changes; the registry writes after it run under
        // QuietPort in UpdateLangmonRegistry.
        ResultLock lock(channel);
        ParseReplyIntoTable(channel.table, item.data(), item.size());
      }
      UpdateLangmonRegistry(entry);
      break;
    }
    case kDeviceIdText: {
      QuietPort quiet(&entry);
      CopyName(channel.device_id, item);
      registry_.WriteDeviceId(entry.port, channel.device_id, channel);
      break;
    }
    case kNotResponding:
    case kOfflineCode: {
      // Each type maps to its own failure code, and both forget the stored values, so a later
      // status text starts from an empty table instead of stale values.
      entry.last_code = parts->type == kNotResponding ? kCodeNoDeviceId : kCodeUsbOffline;
      {
        ResultLock lock(channel);
        ClearValues(channel.table);
      }
      UpdateLangmonRegistry(entry);
      break;
    }
    case kNoReplyCode:
    case kBusyCode:
      entry.last_code = parts->type == kNoReplyCode ? kCodeNoReply : kCodeBusy;
      UpdateLangmonRegistry(entry);
      break;
    case kTakePort:
    case kTakePortAs: {
      // The hold bit stays until kReleasePort, where ReleaseFromLangmon clears it and decides
      // whether the worker resumes.
      entry.interest |= kHeldByLangmon;
      PauseWorker(entry);
      if (parts->type == kTakePortAs && !item.empty()) {
        CopyName(channel.alias, item.substr(0, kAliasBytes - 1));
        channel.use_alias = 1;
      }
      // kTakePort is answered to the entry's own port name, kTakePortAs to the item text; that
      // name is also kept in langmon_slot.
      const std::string answer_port = parts->type == kTakePort ? std::string(entry.port) : std::string(item);
      CopyName(entry.langmon_slot, answer_port);
      ignore_failure(trsm::mailslot::SendToLangmonFromService(kPortReleasedAnswer, answer_port));
      break;
    }
    case kReleasePort: ReleaseFromLangmon(entry); break;
    case kJobStarts: {
      QuietPort quiet(&entry);
      channel.registry_classification =
          registry_.IsPrintServerPort(entry.port) ? kKindPrintServer : ClassifyPort(entry.port, 0, registry_);
      entry.interest |= kHeldByLangmon;
      // A watched port's own printer and driver are saved so that ReleaseFromLangmon can put them
      // back after the job.
      if (entry.interest & kWatchedForMonitor) {
        CopyName(entry.printer_kept, entry.printer);
        CopyName(entry.driver_kept, entry.driver);
      }
      CopyName(entry.driver, parts->driver);
      CopyName(entry.printer, item);
      entry.job = 1;
      // The model the language monitor reported with kConnected is preferred over the channel's
      // expected model.
      registry_.RecordModel(entry.langmon_model[0] ? entry.langmon_model : channel.expected_model, entry.driver);
      break;
    }
    case kConnected: {
      QuietPort quiet(&entry);
      registry_.WritePortState(entry.port, kCodeThroughLangmon, channel.device_id, channel);
      CopyName(entry.langmon_model, item);
      break;
    }
    case kRequestCommand: {
      // The command is binary (its counts hold zero bytes): all of item 3.
      const std::span<const uint8_t> command = parts->item;
      const bool watched = entry.interest & kWatchedForMonitor;
      ResultLock lock(channel);
      // The table is rebuilt when the keys differ, and also on the first request for a watched
      // port, so that the worker's own table can be parked.
      if (!SameRequest(command.data(), command.size(), channel.table) || (watched && !channel.parked_table)) {
        // Parked only once: later requests replace channel.table but leave the worker's table for
        // ReleaseFromLangmon to restore.
        if (watched && !channel.parked_table) channel.parked_table = std::move(channel.table);
        channel.table = BuildFieldTable(command.data(), command.size());
      }
      break;
    }
    default: break;
  }
}

// A worker still polling the port (before the language monitor took it)
// writes the same keys; it waits while these are written.
void PortService::UpdateLangmonRegistry(PortEntry& entry) {
  QuietPort quiet(&entry);
  registry_.WritePortState(entry.port, entry.last_code, entry.channel.device_id, entry.channel);
  registry_.WriteModelState(entry.last_code, entry.langmon_model, entry.driver, entry.channel, entry.port);
}

// Reports the port as no longer monitored, resets LST entries on the same port, restores the saved
// names and parked table, then resumes a watched port's worker or removes the entry altogether.
void PortService::ReleaseFromLangmon(PortEntry& entry) {
  PortChannel& channel = entry.channel;
  PauseWorker(entry);  // nothing to do when the language monitor's take paused it already
  entry.interest &= static_cast<uint16_t>(~kHeldByLangmon);
  entry.langmon_slot[0] = '\0';
  entry.job = 0;
  registry_.WriteModelState(kCodeNoLongerMonitored, entry.langmon_model, entry.driver, channel, entry.port);
  registry_.WritePortState(entry.port, kCodeNoLongerMonitored, channel.device_id, channel);
  // LST entries on this port, compared without case, must wait for a fresh reply before they
  // answer again.
  for (LstEntry* lst = lst_entries_; lst; lst = lst->next) {
    if (!trsm::platform::EqualsIgnoreCase(lst->port, entry.port)) continue;
    lst->channel.reply_complete = 0;
    lst->channel.parallel_wait_since = 0;
    lst->channel.registry_code = kCodeNoLongerMonitored;
  }
  // Names are restored only when kJobStarts saved them, that is when the port was watched at that
  // time.
  if (entry.printer_kept[0] || entry.driver_kept[0]) {
    CopyName(entry.printer, entry.printer_kept);
    CopyName(entry.driver, entry.driver_kept);
    entry.printer_kept[0] = entry.driver_kept[0] = '\0';
  }
  // Swapped back under ResultLock, as the other table changes in this file are.
  if (channel.parked_table) {
    ResultLock lock(channel);
    channel.table = std::move(channel.parked_table);
  }
  if (entry.interest & kWatchedForMonitor) {
    channel.reply_complete = 0;
    channel.parallel_wait_since = 0;
    ResumeWorker(entry);
    return;
  }
  // DeletePort frees the entry, so nothing may use `entry` or `channel` after it.
  StopWorker(entry);
  DeletePort(&entry);
  RequestSelfCloseWhenIdle();
}

}  // namespace trsm::portcom
