// The status dialogs behind the seam the analysis calls. For now they open
// nothing: each call the analysis makes, and each dialog message that
// reaches the hidden window, is only recorded, so that the analysis can be
// checked for reaching the dialogs with the right printer.
#pragma once

#include <dialogs/dialog_seam.h>
#include <dialogs/dialog_settings.h>
#include <platform/types.h>

#include <cstddef>
#include <cstdint>

namespace trsm::statcore {

// The private messages the dialog code posts to the hidden window (lParam
// is the dialog's request block) and that the dialog windows post back.
constexpr UINT kMsgCreateMessageDialog = 0x40C;
constexpr UINT kMsgMessageDialogEnded = 0x40D;
constexpr UINT kMsgCreatePagedGuide = 0x411;
constexpr UINT kMsgCreateDotCount = 0x413;
constexpr UINT kMsgDotCountEnded = 0x414;
// The media guide's animation timer of the hidden window.
constexpr UINT_PTR kMediaGuideTimer = 2;

// Whether a hidden window message belongs to the dialogs.
bool IsDialogMessage(UINT message);

enum class DialogCallKind : uint8_t { kEventDialogs, kPendingDialogs, kWindowMessage };

// One recorded call; names are cut to their buffers.
struct DialogCall {
  DialogCallKind kind;
  int code;  // the event code (event dialogs), else 0
  char port[256];
  char driver[256];
  UINT message;  // window messages only
  WPARAM wparam;
  LPARAM lparam;
};

class StatusDialogs final : public DialogSeam {
 public:
  static constexpr size_t kRecordedCalls = 64;

  int RunEventDialogs(int code, const PortPair& pair) override;
  int ShowPendingDialogs(const PortPair& pair) override;
  // A dialog message of the hidden window (IsDialogMessage); answers what
  // the window procedure returns.
  LRESULT HiddenWindowMessage(UINT message, WPARAM wparam, LPARAM lparam);

  // The calls so far, oldest first; once the record is full the newest
  // ones are kept and calls() says how many there were in all.
  size_t calls() const { return total_; }
  size_t recorded() const { return total_ < kRecordedCalls ? total_ : kRecordedCalls; }
  const DialogCall& call(size_t index) const;
  void Forget() { total_ = 0; }

  // The monitor's settings as the dialogs read them.
  DialogSettings& settings() { return settings_; }
  const DialogSettings& settings() const { return settings_; }

 private:
  DialogCall& Next();

  DialogCall calls_[kRecordedCalls] = {};
  size_t total_ = 0;
  DialogSettings settings_;
};

}  // namespace trsm::statcore
