// One printer driven by reply texts, classified the way the analysis does
// it for the displayed printer: parse, head summary, rule list, then the
// descriptor and every indicator the monitor would be sent. Test support
// only: the shipped library classifies through the analysis.
#pragma once

#include <classification/classification.h>

#include <optional>
#include <string>
#include <string_view>

namespace trsm::statcore {

// What one reply tells the monitor.
struct ReplyReport {
  int32_t status = 0;  // the rule status: the previous one when no rule fired
  const StatusDescriptor* descriptor = nullptr;
  uint16_t head_summary = 0;
  int32_t cartridge_warning = 0;
  int32_t doc_bits = 0;
  int32_t warning_bits = 0;
  int32_t ink_level_bits = 0;
  int32_t cartridge_set_bits = 0;
  int32_t lever_position = 0;
  CartridgeReport cartridges[2] = {};
  int cartridge_reports = 0;
  std::optional<int32_t> pages;  // SCM_PAGES, when sent
  std::string ink_text;          // statuses 60 and 61, with ink names from `strings`
};

class ReplyClassifier {
 public:
  // The model's catalogue row supplies its skipFirstHead switch (off for a
  // key without row).
  explicit ReplyClassifier(ModelKey key);

  // Parses `text` as a printer's status text and classifies it. Nothing
  // when the parser refuses the text (the state is then unchanged).
  std::optional<ReplyReport> Classify(std::string_view text);

  // The state carried from reply to reply, open to tests.
  ReplyState& reply() { return reply_; }
  ClassificationState& state() { return state_; }
  JobCounts& counts() { return counts_; }
  PortJob& job() { return job_; }
  void set_warning_mask(uint32_t mask) { warning_mask_ = mask; }
  void set_strings(const StringSource* strings, uint32_t language_offset) {
    strings_ = strings;
    language_offset_ = language_offset;
  }

 private:
  StatusClassifier classifier_;
  bool skip_first_head_;
  ReplyState reply_;
  ClassificationState state_;
  JobCounts counts_;
  PortJob job_;
  uint32_t warning_mask_ = 0;
  const StringSource* strings_ = nullptr;
  uint32_t language_offset_ = 0;
};

}  // namespace trsm::statcore
