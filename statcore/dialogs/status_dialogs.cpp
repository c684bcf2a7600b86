// The dialogs as the analysis sees them until they show anything: every
// call is recorded in a fixed ring, nothing is opened and nothing is
// allocated.
#include <dialogs/status_dialogs.h>

#include <analysis/status_analysis.h>

#include <cstdio>

namespace trsm::statcore {
namespace {

template <size_t N>
void CopyName(char (&out)[N], const char* text) {
  std::snprintf(out, N, "%s", text ? text : "");
}

}  // namespace

bool IsDialogMessage(UINT message) {
  return message >= kMsgCreateMessageDialog && message <= kMsgDotCountEnded;
}

DialogCall& StatusDialogs::Next() {
  DialogCall& call = calls_[total_ % kRecordedCalls];
  call = DialogCall{};
  ++total_;
  return call;
}

const DialogCall& StatusDialogs::call(size_t index) const {
  const size_t first = total_ < kRecordedCalls ? 0 : total_ - kRecordedCalls;
  return calls_[(first + index) % kRecordedCalls];
}

int StatusDialogs::RunEventDialogs(int code, const PortPair& pair) {
  DialogCall& call = Next();
  call.kind = DialogCallKind::kEventDialogs;
  call.code = code;
  CopyName(call.port, pair.port);
  CopyName(call.driver, pair.driver);
  return 0;
}

int StatusDialogs::ShowPendingDialogs(const PortPair& pair) {
  DialogCall& call = Next();
  call.kind = DialogCallKind::kPendingDialogs;
  CopyName(call.port, pair.port);
  CopyName(call.driver, pair.driver);
  return 0;
}

LRESULT StatusDialogs::HiddenWindowMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  DialogCall& call = Next();
  call.kind = DialogCallKind::kWindowMessage;
  call.message = message;
  call.wparam = wparam;
  call.lparam = lparam;
  return 0;
}

}  // namespace trsm::statcore
