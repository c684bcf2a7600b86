// Status replies: the printer's status text, routed to the displayed
// printer's live status or to another port's saved one, parsed, classified
// and reported to the monitor with its indicators, page count and the
// cancel trigger.
#include <analysis/status_analysis.h>
#include <catalogue/model_catalogue.h>

#include <cstring>

namespace trsm::statcore {
namespace {

constexpr size_t kL3Offset = 10;

// Ink names for a library without its user-interface strings.
class NoStrings : public StringSource {
 public:
  int Load(uint32_t, char* buffer, int size) const override {
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
};

// Statuses whose detail (guidance) stays as it was.
bool KeepsDetail(int32_t status) { return status == 34 || status == 81 || status == 82; }

}  // namespace

// The reply buffer counts its own two length bytes; the text is cut to the
// buffer, the length stays what the record says, so a text that does not
// fit is refused by the parse.
int StatusAnalyzer::StatusReply(const uint8_t* item, size_t item_bytes) {
  uint8_t reply[kReplyBufferBytes] = {};
  const int16_t l3 = static_cast<int16_t>(record_[kL3Offset] | (record_[kL3Offset + 1] << 8));
  // A negative text length is a broken record, not a request to display
  // the printer (which an empty reply would be).
  if (l3 < 0) return 0;
  const int length = static_cast<uint16_t>(l3 + 2);
  reply[0] = static_cast<uint8_t>(length >> 8);
  reply[1] = static_cast<uint8_t>(length);
  for (size_t i = 0; item && i < item_bytes && i < kReplyBufferBytes - 2 && item[i] != 0; ++i) reply[2 + i] = item[i];
  if (FindPortEntry(port_) < 0) return 0;
  const int status = RouteReply(reply, length);
  const int index = FindPortEntry(port_);
  if (index >= 0) {
    const uint32_t job_state = entries_[index].job_state;
    if (job_state == 1 || job_state == 2)
      JobEndCheck();
    else if (job_state == 3)
      ErrorPendingCheck();
  }
  return status != 0 ? 1 : 0;
}

// A reply with text goes to the live status when its port is displayed,
// else into the port's saved status; an empty one displays the pair.
int StatusAnalyzer::RouteReply(uint8_t* reply, int length) {
  if (length == 0) return DisplayCurrentPair();
  const catalogue::ModelRow* row = catalogue::FindModel(driver_);
  if (!row || port_[0] == '\0' || driver_[0] == '\0') return 0;
  classifier_.SelectModel(row->display_name_id);
  if (!classifier_.HasStatusTable()) return 1;
  if (std::strcmp(port_, displayed_port_) == 0) {
    const int status = ProcessReply(reply, length);
    SaveContext(port_);
    RunEventDialogs(kReplyDialogCode);
    SaveContext(port_);
    return status;
  }
  const AnalysisContext pushed = live_;
  LoadContext(port_);
  const int status = ProcessReply(reply, length);
  SaveContext(port_);
  live_ = pushed;
  return status;
}

// Answers the status the reply gives, or 0 when nothing was analysed.
int StatusAnalyzer::ProcessReply(uint8_t* reply, int length) {
  const catalogue::ModelRow* row = catalogue::FindModel(driver_);
  if (!row) return 0;
  if (length < 3 || length > static_cast<int>(kReplyBufferBytes)) return 0;
  if (((reply[0] << 8) | reply[1]) != length) return 0;
  const bool skip_first_head = (row->flags & catalogue::kSkipFirstHead) != 0;
  if (ParseReply(live_.reply, std::span<uint8_t>(reply, kReplyBufferBytes), static_cast<size_t>(length),
                 skip_first_head) != 1)
    return 0;
  const int32_t status = classifier_.Classify(live_.reply, live_.classification, live_.counts);
  if (status == 0) return 0;

  const ReplyFields& fields = live_.reply.fields;
  if (DbsIs(fields, 3)) live_.recovery_flags[kRecoveryA] = 1;
  if (DbsIs(fields, 4)) live_.recovery_flags[kRecoveryC] = 1;
  if (DbsIs(fields, 2)) live_.recovery_flags[kRecoveryB] = 1;
  if (live_.reply.present.cil) SendPair(SCM_CIL, CilIs(fields, 1) ? 1 : 0);
  SendPair(SCM_DOC_PRESENT, live_.reply.present.doc ? 1 : 0);
  if (status == 24 || status == 201) SendPair(SCM_DSC_CODE, static_cast<uint16_t>(fields.dsc[0]));
  if (status == 60 || status == 61) {
    const NoStrings no_strings;
    InkText(fields, language_offset_, strings_ ? *strings_ : no_strings, ink_text_, sizeof ink_text_);
    SendPair(SCM_INK_TEXT, reinterpret_cast<uintptr_t>(ink_text_));
  }
  SendPair(SCM_DOC_BITS, static_cast<uintptr_t>(DocBits(fields)));
  SendPair(SCM_INK_LEVELS, static_cast<uintptr_t>(classifier_.InkLevelBits(fields)));
  SendPair(SCM_CARTRIDGE_SET, static_cast<uintptr_t>(CartridgeSetBits(fields)));
  const StatusDescriptor* descriptor = DescriptorFor(status, driver_);
  SendPair(SCM_STATUS, reinterpret_cast<uintptr_t>(descriptor));
  if (!KeepsDetail(status)) SendPair(SCM_STATUS_DETAIL, reinterpret_cast<uintptr_t>(descriptor));
  SendPair(SCM_WARNINGS, static_cast<uintptr_t>(static_cast<intptr_t>(
                             classifier_.WarningBits(fields, live_.classification.head_summary, warning_mask_))));
  if (row->lever_kind != 0) SendPair(SCM_LEVER, static_cast<uintptr_t>(LeverPosition(fields)));
  classifier_.SendCartridgeKinds(fields, live_.classification.head_summary, indicators_);

  live_.displayed_status = status;
  const int index = FindPortEntry(port_);
  const PortJob job{index >= 0, index >= 0 ? entries_[index].bytes_sent : 0.0};
  if (const auto pages = UpdatePageCount(fields, live_.classification.pages, live_.counts, job))
    SendPort(SCM_PAGES, static_cast<uintptr_t>(*pages));
  UpdateCancelTrigger(status, row->cancel_mode);
  return status;
}

// The trigger is armed by a reply that shows the job and does not report a
// cancel, and fires once a reply does; the monitor then cancels the job.
void StatusAnalyzer::UpdateCancelTrigger(int32_t status, uint16_t cancel_mode) {
  if (cancel_mode == 0 || (cancel_mode == 1 && status == 308) ||
      (cancel_mode == 2 && (status == 308 || status == 368)))
    return;
  const ReplyFields& fields = live_.reply.fields;
  const bool cancelling = DjsValue(fields) == 4 || DocCodeHas(fields, 6);
  if (live_.reply.present.doc && live_.reply.present.djs && live_.cancel_trigger == -1 && !cancelling)
    live_.cancel_trigger = 0;
  if (live_.cancel_trigger == 0 && cancelling) {
    live_.cancel_trigger = 1;
    if (live_.job_running == 1) SendPair(SCM_CANCEL_REQUEST, 0);
  }
}

}  // namespace trsm::statcore
