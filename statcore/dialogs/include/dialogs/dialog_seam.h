// Where the analysis hands over to the status dialogs: after a job event or
// a status reply of a printer has been applied, and after the displayed
// printer changed. The dialogs decide whether the user must be told
// something the status panel cannot show; the analysis only calls them.
#pragma once

#include <cstdint>

namespace trsm::statcore {

struct PortPair;

// The code the event dialogs get for a status reply; job events come with
// their class 0x0100 sub-code, which is always smaller.
constexpr int kReplyDialogCode = 0x10000;

class DialogSeam {
 public:
  virtual ~DialogSeam() = default;
  // After a job event (`code` is its sub-code) or a status reply
  // (kReplyDialogCode) was applied to the pair's printer. Answers 1 when a
  // dialog is open or a dialog sequence is under way, else 0.
  virtual int RunEventDialogs(int code, const PortPair& pair) = 0;
  // After the pair became the displayed printer: the window title and the
  // dialogs the printer still owes. Answers 1 when one was opened.
  virtual int ShowPendingDialogs(const PortPair& pair) = 0;
};

// The seam of a library without dialogs: nothing is ever opened.
class NoDialogs final : public DialogSeam {
 public:
  int RunEventDialogs(int, const PortPair&) override { return 0; }
  int ShowPendingDialogs(const PortPair&) override { return 0; }
};

}  // namespace trsm::statcore
