// The indicator words sent to the status monitor with every analysed reply:
// warning bits, ink level bits, document bits, cartridge-set bits, the
// lever position and the cartridge kinds.
#include <classification/classification.h>

namespace trsm::statcore {
namespace {

// Pairs a DWS or DOC code with the single bit it sets. BitOf answers the first matching row, so a
// code listed twice would only ever give its first bit.
struct CodeBit {
  uint16_t code;
  uint16_t bit;
};

// DWS codes of the warning mask that decides between printing and printing
// with a warning (0x1500 only with countDws1500, handled apart).
constexpr CodeBit kMaskBits[] = {
    {0x1561, 0x1},  {0x1501, 0x2},  {0x1510, 0x4},   {0x1562, 0x4},   {0x1511, 0x8},   {0x1512, 0x10},
    {0x1513, 0x20}, {0x1534, 0x40}, {0x1535, 0x80},  {0x1590, 0x100}, {0x1531, 0x200}, {0x1532, 0x400}};

// DWS codes of the warning bits that no switch affects (0x1500, 0x1501 and
// 0x1510 are handled apart).
constexpr CodeBit kWarningBits[] = {
    {0x1511, 0x8},    {0x1512, 0x10},   {0x1513, 0x20},   {0x1534, 0x40},
    {0x1535, 0x80},   {0x1590, 0x100},  {0x1531, 0x200},  {0x1532, 0x400},
    {0x1562, 0x800},  {0x1541, 0x1000}, {0x1542, 0x2000}, {0x1561, 0x4000}};

// DOC status codes of the document bits.
constexpr CodeBit kDocBits[] = {
    {0x1601, 0x1},  {0x1611, 0x8},  {0x1612, 0x10}, {0x1613, 0x20}, {0x1623, 0x40},  {0x1624, 0x40},
    {0x1634, 0x40}, {0x1625, 0x80}, {0x1635, 0x80}, {0x1610, 0x80}, {0x1620, 0x80},  {0x1630, 0x100},
    {0x1690, 0x100}};

// CIR colours 4 (K) to 9 (LM): the bit for level 3 (low) and for level 2.
struct InkBits {
  int16_t colour;
  uint16_t level3;
  uint16_t level2;
};
// Example: colour 4 at level 3 sets 0x80, and at level 2 sets 0x40. Any other level of a listed
// colour sets nothing.
constexpr InkBits kInkBits[] = {{4, 0x80, 0x40},   {5, 0x2, 0x1},     {6, 0x8, 0x4},
                                {7, 0x20, 0x10},   {8, 0x200, 0x100}, {9, 0x800, 0x400}};

// 0x8000 read as int16_t is -32768. ClearReply writes it into dws[0], and WarningBitsFor hands it
// back unchanged, so a cleared reply gives a negative warning word rather than 0.
constexpr int16_t kClearedDws = static_cast<int16_t>(0x8000);
// With dwsWarnMode equal to this value, set bits of the warning mask drop the warning bits of
// 0x1500, 0x1501 and 0x1510.
constexpr uint16_t kWarnModeMasked = 3;

// Linear scan that compares the code as uint16_t, so negative int16_t codes match by bit pattern.
// A code missing from the table gives 0.
uint16_t BitOf(std::span<const CodeBit> table, int16_t code) {
  for (const CodeBit& row : table)
    if (static_cast<uint16_t>(code) == row.code) return row.bit;
  return 0;
}

// Points into kInkBits, so the row stays valid for the program's life. Colours outside the table
// give nullptr.
const InkBits* InkBitsOf(int16_t colour) {
  for (const InkBits& row : kInkBits)
    if (row.colour == colour) return &row;
  return nullptr;
}

// Item i of a list, 0 past its end (pair walks may ask for item 51).
int16_t ItemAt(const int16_t (&items)[kReplyListItems], int i) { return i < kReplyListItems ? items[i] : 0; }

// Example: with dwsWarnMode 3 and warning_mask bit 0x4 set, code 0x1510 gives 0; otherwise it
// gives 0x4. With dws1501ByHead 1 the mask is ignored for 0x1501: head_summary bit 0x8 moves it
// onto bit 0x1, the same bit as 0x1500.
uint16_t WarningBitOf(int16_t code, const FeatureRow& features, uint16_t head_summary, uint32_t warning_mask) {
  const bool masked_mode = features.dwsWarnMode == kWarnModeMasked;
  switch (static_cast<uint16_t>(code)) {
    case 0x1500:
      // Bit 0x1 drops only when all three hold: countDws1500 is 1, the mode is masked, and mask
      // bit 0x1 is set.
      return features.countDws1500 == 1 && masked_mode && (warning_mask & 0x1) ? 0 : 0x1;
    case 0x1501:
      if (features.dws1501ByHead == 1) return (head_summary & 0x8) ? 0x1 : 0x2;
      return masked_mode && (warning_mask & 0x2) ? 0 : 0x2;
    case 0x1510:
      return masked_mode && (warning_mask & 0x4) ? 0 : 0x4;
    default:
      return BitOf(kWarningBits, code);
  }
}

// Walks rows up to the one whose head_mask is 0. A null table counts as no overlap.
bool SharesCartridgeMask(uint32_t bits, const CartridgeRow* cartridges) {
  if (cartridges == nullptr) return false;
  for (const CartridgeRow* row = cartridges; row->head_mask != 0; ++row)
    if (bits & row->head_mask) return true;
  return false;
}

// Sign-extends through intptr_t, so a negative word such as -32768 arrives as a negative wide
// value rather than a large positive one.
uintptr_t AsWparam(int32_t value) { return static_cast<uintptr_t>(static_cast<intptr_t>(value)); }

}  // namespace

// Stops at the first 0 code. Example: dws {0x1510, 0x1535, 0} gives 0x4 | 0x80 = 0x84. 0x1562 also
// maps to 0x4, so it cannot be told apart from 0x1510 here. R26 uses a non-zero result to choose
// its warned statuses.
uint32_t DwsWarningMask(const ReplyFields& fields, const FeatureRow& features) {
  uint32_t mask = 0;
  for (int16_t code : fields.dws) {
    if (code == 0) break;
    if (static_cast<uint16_t>(code) == 0x1500) {
      if (features.countDws1500 == 1) mask |= 0x1;
    } else {
      mask |= BitOf(kMaskBits, code);
    }
  }
  return mask;
}

int32_t WarningBitsFor(const ReplyFields& fields, const FeatureRow& features, uint16_t head_summary,
                       uint32_t warning_mask) {
  // Checked before the loop so the cleared marker is returned as -32768 instead of being looked up
  // as a code.
  if (fields.dws[0] == kClearedDws) return kClearedDws;
  uint16_t bits = 0;
  for (int16_t code : fields.dws) {
    if (code == 0) break;
    bits |= WarningBitOf(code, features, head_summary, warning_mask);
  }
  return static_cast<int16_t>(bits);
}

// Several codes share a bit. For example 0x1623, 0x1624 and 0x1634 all set 0x40, and 0x1630 and
// 0x1690 both set 0x100.
int32_t DocBits(const ReplyFields& fields) {
  int32_t bits = 0;
  for (const CodeBit& row : kDocBits)
    if (DocStatusHas(fields, row.code)) bits |= row.bit;
  return bits;
}

int32_t InkLevelBitsOf(const ReplyFields& fields) {
  int32_t bits = 0;
  // The CIR list holds colour and level pairs, so only even items are read as colours.
  for (int i = 0; i < kReplyListItems; i += 2) {
    const int16_t colour = fields.cir[i];
    if (const InkBits* ink = InkBitsOf(colour)) {
      // ItemAt returns 0 when i is the last item, so the level read stays in bounds.
      const int16_t level = ItemAt(fields.cir, i + 1);
      if (level == 3) bits |= ink->level3;
      if (level == 2) bits |= ink->level2;
      continue;
    }
    // Any other colour (the end of the list included) carries the
    // undetectable-ink codes of DOC.
    if (DocStatusHas(fields, 0x1661)) bits |= 0x1000;
    if (DocStatusHas(fields, 0x1662)) bits |= 0x2000;
    // The break comes after the DOC checks so the list's end still adds bits 0x1000 and 0x2000. An
    // unknown non-zero colour ORs the same bits and the walk goes on.
    if (colour == 0) break;
  }
  return bits;
}

// Reads CTK as cartridge and state pairs. Cartridge 1 in state 0x100 sets 0x1 and cartridge 2 sets
// 0x2; other ids and states add nothing.
int32_t CartridgeSetBits(const ReplyFields& fields) {
  constexpr int16_t kSet = 0x100;
  int32_t bits = 0;
  for (int i = 0; i < kReplyListItems; i += 2) {
    const int16_t cartridge = fields.ctk[i];
    if (cartridge == 0) break;
    const int16_t state = ItemAt(fields.ctk, i + 1);
    if (cartridge == 1 && state == kSet) bits |= 0x1;
    if (cartridge == 2 && state == kSet) bits |= 0x2;
  }
  return bits;
}

// Position 1 wins when both 1 and 2 are listed. Neither listed gives 3.
int32_t LeverPosition(const ReplyFields& fields) {
  if (LvrHas(fields, 1)) return 1;  // W
  if (LvrHas(fields, 2)) return 2;  // N
  return 3;
}

// head_bits count only if they overlap some cartridge row's head_mask; otherwise the kind is 8.
// The first bit in the chain wins. Example: 0x44 gives 1, because 0x4 is tested before 0x40. With
// mergeVcVl 1, kind 5 becomes 1 and kind 6 becomes 2.
int32_t CartridgeKind(uint32_t head_bits, const CartridgeRow* cartridges, const FeatureRow& features) {
  const uint32_t b = SharesCartridgeMask(head_bits, cartridges) ? head_bits : 0;
  int32_t kind = 8;
  if (b & 0x1) kind = 0;
  else if (b & 0x200) kind = 10;
  else if (b & 0x2) kind = 4;
  else if (b & 0x4) kind = 1;
  else if (b & 0x8) kind = 3;
  else if (b & (0x10 | 0x20)) kind = 2;
  else if (b & 0x40) kind = 5;
  else if (b & 0x80) kind = 6;
  if (features.mergeVcVl == 1) {
    if (kind == 5) kind = 1;
    if (kind == 6) kind = 2;
  }
  return kind;
}

// After this, WarningBits answers -32768 and head_summary and cartridge_warning start again from
// 0.
void ClearReply(ReplyState& reply, ClassificationState& state) {
  reply.fields = ReplyFields{};
  reply.fields.cil = 2;
  reply.fields.dws[0] = kClearedDws;
  reply.present = ReplyPresence{};
  state.head_summary = 0;
  state.cartridge_warning = 0;
}

// Answers 0 without a status table, whereas DocBits and CartridgeSetBits do not check for one.
int32_t StatusClassifier::WarningBits(const ReplyFields& fields, uint16_t head_summary,
                                      uint32_t warning_mask) const {
  if (!HasStatusTable()) return 0;
  return WarningBitsFor(fields, *features_, head_summary, warning_mask);
}

int32_t StatusClassifier::InkLevelBits(const ReplyFields& fields) const {
  if (!HasStatusTable()) return 0;
  return InkLevelBitsOf(fields);
}

// Both sends reuse the cartridge_report_ member, so the second send overwrites the first report.
// On two-head models, per-head summary 0x0104 sends 0x04 with slot flag 1 and then 0x01 with slot
// flag 0.
void StatusClassifier::SendCartridgeKinds(const ReplyFields& fields, uint16_t head_summary,
                                          IndicatorSink& sink) {
  // Without a status table the kinds are 0, as every other indicator.
  auto kind_of = [&](uint32_t bits) {
    return HasStatusTable() ? CartridgeKind(bits, status_table_->cartridges, *features_) : 0;
  };
  auto send = [&](int32_t slot_flag, uint32_t bits) {
    cartridge_report_ = {slot_flag, kind_of(bits)};
    sink.Send(SCM_CARTRIDGE, reinterpret_cast<uintptr_t>(&cartridge_report_));
  };
  if (features_->twoHeads == 1) {
    const uint16_t per_head = PerHeadSummary(fields);
    send(1, per_head & 0xFF);
    send(0, per_head >> 8);
  } else {
    send(0, head_summary);
  }
}

// The lever word goes out only for lever models, and the cartridge kinds are always sent last.
void StatusClassifier::SendIndicators(const ReplyState& reply, const ClassificationState& state,
                                      bool lever_model, uint32_t warning_mask, IndicatorSink& sink) {
  const ReplyFields& fields = reply.fields;
  sink.Send(SCM_DOC_BITS, AsWparam(DocBits(fields)));
  sink.Send(SCM_WARNINGS, AsWparam(WarningBits(fields, state.head_summary, warning_mask)));
  sink.Send(SCM_INK_LEVELS, AsWparam(InkLevelBits(fields)));
  sink.Send(SCM_CARTRIDGE_SET, AsWparam(CartridgeSetBits(fields)));
  if (lever_model) sink.Send(SCM_LEVER, AsWparam(LeverPosition(fields)));
  SendCartridgeKinds(fields, state.head_summary, sink);
}

}  // namespace trsm::statcore
