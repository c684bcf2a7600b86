// Status classification: what a parsed printer reply means for its model.
//
// The analysis selects the model of the printer it works on, lets the
// model's rule list turn the reply into a status code, and reports that
// status's descriptor and the indicator words (ink levels, warnings,
// cartridge kinds, document bits, cartridge-set bits, lever position, the
// ink text and the page count) to the status monitor. Everything here reads
// the constant tables of model_tables.h; the only state is the current
// model selection and the per-printer values of ClassificationState.
//
// Indicator messages leave through an IndicatorSink, so that tests can
// record them; the analysis forwards them to the monitor's window.
#pragma once

#include <classification/model_tables.h>
#include <classification/status_descriptor.h>
#include <reply/reply_parser.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace trsm::statcore {

// Window messages of the indicators (wParam as noted; the analysis adds
// the lParam: the current pair, or the port for SCM_CARTRIDGE and SCM_PAGES).
constexpr uint32_t SCM_PAGES = 1035;          // pages printed, 0 = none
constexpr uint32_t SCM_CARTRIDGE = 1036;      // pointer to a CartridgeReport
constexpr uint32_t SCM_WARNINGS = 1037;       // warning bits, sign-extended 16-bit
constexpr uint32_t SCM_INK_TEXT = 1052;       // pointer to the ink text
constexpr uint32_t SCM_DOC_BITS = 1074;       // document bits
constexpr uint32_t SCM_LEVER = 1075;          // lever position 1, 2 or 3
constexpr uint32_t SCM_INK_LEVELS = 1076;     // ink level bits
constexpr uint32_t SCM_CARTRIDGE_SET = 1079;  // cartridge-set bits

class IndicatorSink {
 public:
  virtual ~IndicatorSink() = default;
  // Delivered synchronously; a pointer in wparam is valid only during the call.
  virtual void Send(uint32_t message, uintptr_t wparam) = 0;
};

// Where the ink text finds the ink names (the model's resource library).
class StringSource {
 public:
  virtual ~StringSource() = default;
  // Copies string `id` into buffer (cut to size - 1 bytes, NUL-terminated)
  // and answers its length; 0 and an empty buffer when there is none.
  virtual int Load(uint32_t id, char* buffer, int size) const = 0;
};

// Page counting within one job: the printer's counter (the low byte of PID)
// wraps after 126, which the wrap offset makes up for.
struct PageCounter {
  int32_t total = 0;
  int32_t wrap_offset = 0;
  int32_t last_raw = 0;
};

// The values of one printer's analysed state that classification keeps,
// saved and restored with the rest of that printer's state.
struct ClassificationState {
  int32_t rule_status = 0;  // the last status a rule gave; kept when none fires
  uint16_t head_summary = 0;
  int32_t cartridge_warning = 0;  // 0, 1, 2, 4 or 6, for the cartridge dialog
  PageCounter pages;
};

// Job bookkeeping of the analysis that classification reads.
struct JobCounts {
  int32_t count_0114_events = 0;  // the job's data were all counted (job event 20)
  int32_t count_0104_events = 0;  // pages started (job event 4)
};

// The port's job entry as the page count sees it.
struct PortJob {
  bool has_entry = false;
  double bytes_sent = 0.0;
};

// {slot flag, kind} of SCM_CARTRIDGE; slot flag 1 is the first of two slots.
struct CartridgeReport {
  int32_t slot_flag;
  int32_t kind;
};

// The ink text buffer: 384 characters and the terminator.
constexpr size_t kInkTextBytes = 385;

// Head summaries of the 51 CHD items. HeadSummary is 0x1 only when every
// item is NO or empty; PerHeadSummary keeps item 0 in its high byte.
uint16_t HeadSummary(const ReplyFields& fields);
uint16_t PerHeadSummary(const ReplyFields& fields);

// The page counter of the reply: the low byte of PID.
int32_t PageCounterOf(const ReplyFields& fields);

// The DWS warning mask that R26 tests (0x1500 counts only with countDws1500).
uint32_t DwsWarningMask(const ReplyFields& fields, const FeatureRow& features);

// Indicator words that depend on the reply alone.
int32_t DocBits(const ReplyFields& fields);
int32_t CartridgeSetBits(const ReplyFields& fields);
int32_t LeverPosition(const ReplyFields& fields);

// Warning bits for a model's switches and the user's warning mask (settings
// word of the menu). Sign-extended 16-bit: a cleared reply gives -32768.
int32_t WarningBitsFor(const ReplyFields& fields, const FeatureRow& features, uint16_t head_summary,
                       uint32_t warning_mask);
// Ink level bits of the CIR pairs, with 0x1000/0x2000 for DOC 0x1661/0x1662.
int32_t InkLevelBitsOf(const ReplyFields& fields);
// The cartridge kind of head bits b for a model's cartridge table.
int32_t CartridgeKind(uint32_t head_bits, const CartridgeRow* cartridges, const FeatureRow& features);

// The ink text of statuses 60 and 61: the names of the empty inks in
// parentheses, double-byte ones when the language offset is not 0. Answers
// the text's length; an empty text when it would not fit `size`.
size_t InkText(const ReplyFields& fields, uint32_t language_offset, const StringSource& strings,
               char* buffer, size_t size);

// The page count after a reply. Answers the value to send with SCM_PAGES,
// or nothing when the count is not to be sent.
std::optional<int32_t> UpdatePageCount(const ReplyFields& fields, PageCounter& pages,
                                       const JobCounts& counts, const PortJob& job);

// Fills what a cleared reply holds: reply fields all 0 except CIL 2 and DWS
// item 0 = 0x8000, no field present, head summary and cartridge warning 0.
void ClearReply(ReplyState& reply, ClassificationState& state);

// The current model selection, and every operation that depends on it.
class StatusClassifier {
 public:
  StatusClassifier();

  // The printer being analysed: its feature row (kept when the key has
  // none) and its rule list.
  void SelectModel(ModelKey key);
  // A feature row from outside the table (a model still to come, a test).
  void SelectFeatures(const FeatureRow& row) { features_ = &row; }
  const FeatureRow& features() const { return *features_; }
  ModelKey rule_key() const { return rule_key_; }

  // The displayed printer's status table (none when the key has none).
  void SelectStatusTable(ModelKey key);
  // The same for a driver name, through its catalogue row (none without).
  void SelectStatusTable(std::string_view driver);
  bool HasStatusTable() const { return status_table_ != nullptr; }
  const StatusTableRow* status_table() const { return status_table_; }

  // Computes the head summary and runs the rule list of the current rule
  // key; the status is left in state.rule_status (unchanged when no rule
  // fires or the key has no list). Answers the rule status.
  int32_t Classify(const ReplyState& reply, ClassificationState& state, const JobCounts& counts) const;
  // Only the rule list (the head summary must already be current).
  void EvaluateRules(const ReplyState& reply, ClassificationState& state, const JobCounts& counts) const;

  // Indicators that need the current model; 0 without a status table.
  int32_t WarningBits(const ReplyFields& fields, uint16_t head_summary, uint32_t warning_mask) const;
  int32_t InkLevelBits(const ReplyFields& fields) const;

  // SCM_CARTRIDGE once, or once per slot for two-head models. The report
  // pointed to lives in this object.
  void SendCartridgeKinds(const ReplyFields& fields, uint16_t head_summary, IndicatorSink& sink);

  // The indicator messages that follow a cleared reply (ClearReply):
  // SCM_DOC_BITS, SCM_WARNINGS, SCM_INK_LEVELS, SCM_CARTRIDGE_SET, SCM_LEVER
  // (lever models only) and the cartridge kinds.
  void SendIndicators(const ReplyState& reply, const ClassificationState& state, bool lever_model,
                      uint32_t warning_mask, IndicatorSink& sink);

 private:
  const FeatureRow* features_;
  ModelKey rule_key_ = 0;
  const StatusTableRow* status_table_ = nullptr;
  CartridgeReport cartridge_report_{};
};

// The descriptor of status `code` for a model, or null (no table, no row).
const StatusDescriptor* DescriptorFor(int32_t code, ModelKey key);
// The same for a driver name, through its catalogue row.
const StatusDescriptor* DescriptorFor(int32_t code, std::string_view driver);

// The catalogue's model key of a driver name, or 0 when it has no row.
ModelKey ModelKeyOf(std::string_view driver);

}  // namespace trsm::statcore
