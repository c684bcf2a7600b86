// A reply text classified from end to end for one model (see the header).
#include "reply_classifier.h"

#include <catalogue/model_catalogue.h>

#include <array>
#include <cstring>

namespace trsm::statcore {
namespace {

// Keeps the cartridge reports, which point into the classifier.
class CartridgeCapture : public IndicatorSink {
 public:
  explicit CartridgeCapture(ReplyReport& report) : report_(report) {}
  void Send(uint32_t message, uintptr_t wparam) override {
    // Only SCM_CARTRIDGE messages are kept, and no more than two, because `cartridges` has two
    // slots; any later message is dropped.
    if (message != SCM_CARTRIDGE || report_.cartridge_reports == 2) return;
    // `wparam` is read as the address of a CartridgeReport, and that report is copied by value
    // into the reply report.
    report_.cartridges[report_.cartridge_reports++] = *reinterpret_cast<const CartridgeReport*>(wparam);
  }

 private:
  ReplyReport& report_;
};

// Scans the catalogue rows in order, and the first row whose display name id equals the key
// decides the answer.
bool SkipsFirstHead(ModelKey key) {
  for (const catalogue::ModelRow& row : catalogue::CatalogueRows())
    if (row.display_name_id == key) return (row.flags & catalogue::kSkipFirstHead) != 0;
  return false;
}

}  // namespace

ReplyClassifier::ReplyClassifier(ModelKey key) : skip_first_head_(SkipsFirstHead(key)) {
  classifier_.SelectModel(key);
  classifier_.SelectStatusTable(key);
}

std::optional<ReplyReport> ReplyClassifier::Classify(std::string_view text) {
  // The reply buffer: a big-endian length that counts itself, then the text.
  std::array<uint8_t, kReplyBufferBytes> buffer{};
  // Two bytes go to the length prefix, so longer text is refused before any state has been
  // touched.
  if (text.size() > buffer.size() - 2) return std::nullopt;
  // The length counts its own two bytes: "DBS:WU;" has 7 bytes, so the length is 9 and is stored
  // as 0x00, 0x09.
  const size_t length = text.size() + 2;
  buffer[0] = static_cast<uint8_t>(length >> 8);
  buffer[1] = static_cast<uint8_t>(length);
  std::memcpy(buffer.data() + 2, text.data(), text.size());

  // Parsing works on a copy, so reply_ only takes the result once ParseReply has accepted the
  // text.
  ReplyState parsed = reply_;
  if (ParseReply(parsed, buffer, length, skip_first_head_) != 1) return std::nullopt;
  reply_ = parsed;

  ReplyReport report;
  const ReplyFields& fields = reply_.fields;
  // This call fills state_ and counts_, and the lines below read head_summary and
  // cartridge_warning from them, so it has to come first.
  report.status = classifier_.Classify(reply_, state_, counts_);
  report.head_summary = state_.head_summary;
  report.cartridge_warning = state_.cartridge_warning;
  // When the model has no status table, the descriptor stays nullptr.
  if (classifier_.HasStatusTable()) report.descriptor = FindDescriptor(*classifier_.status_table(), report.status);
  report.doc_bits = DocBits(fields);
  report.warning_bits = classifier_.WarningBits(fields, state_.head_summary, warning_mask_);
  report.ink_level_bits = classifier_.InkLevelBits(fields);
  report.cartridge_set_bits = CartridgeSetBits(fields);
  report.lever_position = LeverPosition(fields);
  CartridgeCapture capture(report);
  classifier_.SendCartridgeKinds(fields, state_.head_summary, capture);
  report.pages = UpdatePageCount(fields, state_.pages, counts_, job_);
  // Ink text is built only for statuses 60 and 61, and only after set_strings has given a string
  // source.
  if ((report.status == 60 || report.status == 61) && strings_ != nullptr) {
    char text_buffer[kInkTextBytes];
    const size_t text_length = InkText(fields, language_offset_, *strings_, text_buffer, sizeof(text_buffer));
    report.ink_text.assign(text_buffer, text_length);
  }
  return report;
}

}  // namespace trsm::statcore
