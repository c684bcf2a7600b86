// Routing an event or an empty reply: to the displayed printer's live
// context, to another port's saved context, or making the pair the
// displayed printer.
#include <analysis/status_analysis.h>
#include <catalogue/model_catalogue.h>

#include <cstring>

namespace trsm::statcore {
namespace {

template <size_t N>
void CopyCut(char (&field)[N], const char* text) {
  size_t length = strnlen(text, N - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

// Dialogs run for an event until the job's data were all counted, and
// again for its first page.
bool DialogsDue(const JobCounts& counts) {
  return counts.count_0114_events == 0 || counts.count_0104_events == 1;
}

}  // namespace

void StatusAnalyzer::SaveContext(const char* port) {
  int snapshot = FindSnapshot(port);
  if (snapshot >= 0) snapshots_[snapshot].saved = live_;
}

void StatusAnalyzer::LoadContext(const char* port) {
  int snapshot = FindSnapshot(port);
  if (snapshot >= 0) live_ = snapshots_[snapshot].saved;
}

// The dialogs get their own copy of the pair: they may outlive nested
// analyses that reuse the current one.
void StatusAnalyzer::RunEventDialogs(int code) {
  char port[kPortNameBytes];
  char driver[kPortNameBytes];
  CopyCut(port, port_);
  CopyCut(driver, driver_);
  dialogs_->RunEventDialogs(code, PortPair{port, driver});
}

int StatusAnalyzer::RouteEvent(int code) {
  const catalogue::ModelRow* row = catalogue::FindModel(driver_);
  if (!row) return 0;
  classifier_.SelectModel(row->display_name_id);
  if (!IsDisplayed(port_, driver_)) {
    RegisterSnapshot(port_, driver_, false);
    const AnalysisContext pushed = live_;
    LoadContext(port_);
    ApplyEvent(code);
    SaveContext(port_);
    if (DialogsDue(live_.counts)) {
      RunEventDialogs(code);
      SaveContext(port_);
    }
    live_ = pushed;
    return 1;
  }
  if (!classifier_.HasStatusTable()) return 1;
  ApplyEvent(code);
  if (DialogsDue(live_.counts)) {
    SaveContext(port_);
    RunEventDialogs(code);
  }
  SaveContext(port_);
  return 1;
}

// The current pair becomes the displayed printer: its model's resource
// library is loaded and what it showed before is sent again, or status 35
// when it was never analysed.
int StatusAnalyzer::DisplayCurrentPair() {
  const catalogue::ModelRow* row = catalogue::FindModel(driver_);
  if (!row || port_[0] == '\0' || driver_[0] == '\0') return 0;
  classifier_.SelectModel(row->display_name_id);
  if (IsDisplayed(port_, driver_)) return 0;
  RegisterSnapshot(port_, driver_, false);
  const int32_t popup_allowed = live_.popup_allowed;
  live_ = AnalysisContext{};
  live_.popup_allowed = popup_allowed;
  live_.reply.fields.cil = 2;
  live_.reply.fields.dws[0] = static_cast<int16_t>(0x8000);
  CopyCut(displayed_port_, port_);
  CopyCut(displayed_driver_, driver_);
  model_library_.Load(driver_);
  classifier_.SelectStatusTable(driver_);
  if (classifier_.HasStatusTable()) {
    SendPair(SCM_SELECT_PRINTER, 0);
    LoadContext(port_);
    if (live_.displayed_status == 0)
      ShowNeverAnalysed();
    else
      ResendDisplayed(*row);
  } else {
    live_.displayed_status = -1;
    live_.classification.rule_status = -1;
  }
  char port[kPortNameBytes];
  char driver[kPortNameBytes];
  CopyCut(port, port_);
  CopyCut(driver, driver_);
  dialogs_->ShowPendingDialogs(PortPair{port, driver});
  return 1;
}

void StatusAnalyzer::ShowNeverAnalysed() {
  ClearLiveReply();
  live_.displayed_status = 35;
  live_.classification.rule_status = 35;
  SendPort(SCM_PAGES, 0);
  SendStatus(35);
  if (live_.reply.present.cil) SendPair(SCM_CIL, 0);
}

void StatusAnalyzer::ResendDisplayed(const catalogue::ModelRow& row) {
  const ReplyFields& fields = live_.reply.fields;
  if (live_.reply.present.cil) SendPair(SCM_CIL, CilIs(fields, 1) ? 1 : 0);
  SendPair(SCM_DOC_BITS, static_cast<uintptr_t>(DocBits(fields)));
  SendPair(SCM_INK_LEVELS, static_cast<uintptr_t>(classifier_.InkLevelBits(fields)));
  SendPair(SCM_CARTRIDGE_SET, static_cast<uintptr_t>(CartridgeSetBits(fields)));
  const StatusDescriptor* descriptor = DescriptorFor(live_.displayed_status, driver_);
  SendPair(SCM_STATUS, reinterpret_cast<uintptr_t>(descriptor));
  SendPair(SCM_STATUS_DETAIL, reinterpret_cast<uintptr_t>(descriptor));
  SendPair(SCM_DOC_PRESENT, live_.reply.present.doc ? 1 : 0);
  SendPair(SCM_WARNINGS, static_cast<uintptr_t>(static_cast<intptr_t>(
                             classifier_.WarningBits(fields, live_.classification.head_summary, warning_mask_))));
  if (row.lever_kind != 0) SendPair(SCM_LEVER, static_cast<uintptr_t>(LeverPosition(fields)));
  classifier_.SendCartridgeKinds(fields, live_.classification.head_summary, indicators_);
}

int StatusAnalyzer::DisplayPair(const PortPair& pair) {
  if (!pair.port || !pair.driver) return 0;
  CurrentRecordScope scope(*this);
  SetCurrentPair(pair.port, pair.driver);
  return DisplayCurrentPair();
}

}  // namespace trsm::statcore
