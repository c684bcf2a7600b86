// The desktop's notice of an alert that pops the window up, so that a user
// working in another program sees it too: the printer's name over the
// status text, urgent for errors that stop printing, and always in place of
// the monitor's previous notice.
#include "statmon_internal.h"

#include <catalogue/model_catalogue.h>
#include <panel/panel_values.h>
#include <panel/status_texts.h>

namespace trsm::statmon {
namespace {

constexpr const char* kAlertCategory = "device.error";
constexpr const char* kAlertIcon = "printer-error";

}  // namespace

void NotifyAlert(MonitorState& state, const PrinterEntry& entry, uint32_t alert) {
  namespace desktop = platform::desktop;
  const catalogue::ModelRow* row = catalogue::FindModel(entry.driver);
  const PanelModel model = row ? PanelModel::FromRow(*row) : PanelModel{};
  desktop::Notice notice;
  // The printer may not have told its name yet; its port names it then.
  notice.summary = entry.printer_name[0] != '\0' ? entry.printer_name : entry.key;
  notice.body = MainStatusText(entry, model, ModuleStrings(state.monres));
  notice.urgency = alert == kAlertError ? desktop::Urgency::kCritical : desktop::Urgency::kNormal;
  notice.category = kAlertCategory;
  notice.icon = kAlertIcon;
  state.notifier.Post(std::move(notice));
}

}  // namespace trsm::statmon
