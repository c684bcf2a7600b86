// Port and job events applied to the live analysed status: the status each
// event shows and the job bookkeeping of the printer's context.
#include <analysis/status_analysis.h>
#include <catalogue/model_catalogue.h>

namespace trsm::statcore {

// Records the code as the displayed status, then sends the same descriptor under both the status
// and the detail message, passed as an integer.
void StatusAnalyzer::SendStatus(int32_t code) {
  live_.displayed_status = code;
  const StatusDescriptor* descriptor = DescriptorFor(code, driver_);
  SendPair(SCM_STATUS, reinterpret_cast<uintptr_t>(descriptor));
  SendPair(SCM_STATUS_DETAIL, reinterpret_cast<uintptr_t>(descriptor));
}

void StatusAnalyzer::SendIndicators() {
  const catalogue::ModelRow* row = catalogue::FindModel(driver_);
  // The lever flag is true only when the driver has a catalogue row whose lever_kind is nonzero; a
  // driver missing from the catalogue passes false.
  classifier_.SendIndicators(live_.reply, live_.classification, row && row->lever_kind != 0, warning_mask_,
                             indicators_);
}

void StatusAnalyzer::ClearLiveReply() {
  ClearReply(live_.reply, live_.classification);
  live_.cancel_trigger = -1;
  // Case 6 of ApplyEvent sets these flags back to 0.
  for (int32_t& flag : live_.recovery_flags) flag = 1;
  // Resent after the clear so that the indicators follow the emptied reply.
  SendIndicators();
}

void StatusAnalyzer::ApplyEvent(int code) {
  const FeatureRow& features = classifier_.features();
  const ReplyFields& fields = live_.reply.fields;
  // Codes with no case here change nothing.
  switch (code) {
    case 1:
      ClearLiveReply();
      SendStatus(10);
      live_.popup_allowed = 0;
      SendPort(SCM_PROGRESS_MODE, 0);
      SendPort(SCM_PROGRESS, 0);
      SendPort(SCM_PAGES, 0);
      return;
    case 2:
      // Job start: awaiting_pages makes the next case-4 event show the printing status, and
      // page_flag_ is cleared so that a job end can tell whether a page came.
      live_.job_running = 1;
      live_.awaiting_pages = 1;
      live_.classification.pages = PageCounter{};
      live_.counts = JobCounts{};
      live_.cancel_trigger = -1;
      SendPort(SCM_CANCEL_LOCK, 1);
      SendPair(SCM_JOB_COUNTED, 0);
      page_flag_ = 0;
      return;
    case 3: {
      if (live_.job_running == 1) {
        // The status is kept at job end only when the feature asks for it and no case-4 event has
        // come since the job started.
        const bool keep = features.keepStatusAtJobEnd == 1 && page_flag_ == 0;
        const int index = FindPortEntry(port_);
        const int32_t port_error = index < 0 ? 0 : entries_[index].port_error;
        // Status 8 is sent only when the status is not kept, the port has no error (a missing port
        // entry counts as 0), idle status is allowed, and both DocStatus and Dsc hold 0.
        if (!keep && port_error == 0 && features.noIdleStatus != 1 && DocStatusHas(fields, 0) && DscHas(fields, 0))
          SendStatus(8);
        live_.job_running = 0;
      }
      // Re-armed so that the next job's first page event shows the printing status again.
      live_.awaiting_pages = 1;
      SendPort(SCM_CANCEL_LOCK, 1);
      page_flag_ = 0;
      for (uint8_t& flag : live_.dialog_flags) flag = 0;
      return;
    }
    case 4: {
      ++live_.counts.count_0104_events;
      page_flag_ = 1;
      // Only the first page event after a job start or end goes past this point; later ones are
      // only counted.
      if (live_.awaiting_pages == 0) return;
      // The displayed status becomes 7 even when the messages below are suppressed.
      live_.displayed_status = 7;
      SendPort(SCM_CANCEL_LOCK, 0);
      const bool idle = DocStatusHas(fields, 0) && DscHas(fields, 0);
      // For example, with printingStatusOnlyWhenIdle at 1 and Dsc not holding 0, nothing is sent.
      if (!(features.noPrintingStatus == 1 || (features.printingStatusOnlyWhenIdle == 1 && !idle))) {
        const StatusDescriptor* descriptor = DescriptorFor(7, driver_);
        SendPair(SCM_STATUS, reinterpret_cast<uintptr_t>(descriptor));
        SendPair(SCM_STATUS_DETAIL, reinterpret_cast<uintptr_t>(descriptor));
      }
      const int index = FindPortEntry(port_);
      // Reread on each first page, so the entry's progress mode follows the queue's current
      // settings.
      if (index >= 0) ReadQueueSettings(entries_[index]);
      live_.job_running = 1;
      live_.awaiting_pages = 0;
      return;
    }
    case 6:
      for (int32_t& flag : live_.recovery_flags) flag = 0;
      return;
    case 9:
      SendStatus(308);
      return;
    case 12:
      SendStatus(309);
      live_.popup_allowed = 0;
      ClearLiveReply();
      return;
    case 20:
      ++live_.counts.count_0114_events;
      SendPair(SCM_JOB_COUNTED, 1);
      return;
    case 21:
      SendStatus(307);
      live_.popup_allowed = 0;
      ClearLiveReply();
      return;
    case 22:
      SendStatus(features.usbParallelStatus == 1 ? 306 : 10);
      live_.popup_allowed = 0;
      return;
    case 23:
      SendStatus(369);
      live_.popup_allowed = 0;
      return;
    case 30:
      SendStatus(300);
      ClearLiveReply();
      return;
    case 31:
      SendStatus(301);
      live_.popup_allowed = 0;
      ClearLiveReply();
      return;
    case 35:
      SendStatus(305);
      live_.popup_allowed = 0;
      return;
    default:
      return;
  }
}

}  // namespace trsm::statcore
