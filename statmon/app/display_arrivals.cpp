// What the display window does when a slot has a message: the polling
// thread is armed again first (a message that comes meanwhile is found on
// its next round), one message is read, and the record goes to the
// analysis. Port service records get the analysis's type first and are
// dropped for ports the monitor does not know; language monitor records go
// as they are.
#include "statmon_internal.h"

#include <catalogue/model_catalogue.h>
#include <mailslot/message_record.h>
#include <mailslot/monitor_side.h>

#include <array>
#include <string>

namespace trsm::statmon {
namespace {

constexpr int16_t kStatusText = 1;

bool AlternativeOffline(std::string_view driver) {
  const catalogue::ModelRow* row = catalogue::FindModel(driver);
  return row && row->alt_offline == 1;
}

}  // namespace

LRESULT OnStatusArrived(MonitorState& state) {
  state.com_poller.Arm();
  std::array<uint8_t, mailslot::kMonitorReadBytes> buffer{};
  if (!mailslot::ReadStatusSlot(state.com_to_sm.get(), buffer)) return 1;
  KillTimer(state.display, mailslot::kServiceWatchTimer);

  auto record = mailslot::DecodeRecord(buffer);
  if (!record) return 0;
  auto type = mailslot::AnalysisType(record->type, AlternativeOffline(record->driver));
  if (!type) return 0;
  const std::string port(record->port);
  const std::string driver(record->driver);
  PrinterEntry* entry = state.entries.entries.Find(port);
  if (!entry) return 0;
  entry->request.status_from_portcom = record->type == kStatusText;
  mailslot::SetRecordType(buffer, *type);
  state.statcore.StatusAnalysis(buffer.data(), {port.c_str(), driver.c_str()});
  return 0;
}

LRESULT OnLangmonArrived(MonitorState& state) {
  state.lm_poller.Arm();
  std::array<uint8_t, mailslot::kMonitorReadBytes> buffer{};
  if (!mailslot::ReadLangmonSlot(state.lm_to_sm.get(), buffer)) return 1;
  auto record = mailslot::DecodeRecord(buffer);
  const std::string port = record ? std::string(record->port) : std::string();
  const std::string driver = record ? std::string(record->driver) : std::string();
  state.statcore.StatusAnalysis(buffer.data(), {port.c_str(), driver.c_str()});
  return 0;
}

}  // namespace trsm::statmon
