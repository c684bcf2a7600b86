// The rules of the rule lists and their evaluation. A rule either fires,
// answering the status code it gives, or answers 0 and changes nothing; the
// two side-value rules (R18, R28) never fire but set the cartridge warning.
#include <classification/classification.h>

#include <initializer_list>

namespace trsm::statcore {
namespace {

// cartridge_warning refers into the ClassificationState, so R18 and R28 write the state directly
// while the rules run.
struct RuleContext {
  const ReplyFields& fields;
  int32_t document_flag;
  uint16_t head_summary;
  const FeatureRow& features;
  int32_t count_0114_events;
  int32_t& cartridge_warning;
};

using RuleFunction = int32_t (*)(RuleContext&);

// Stops at the first listed value found. An empty list gives false.
bool DocStatusAny(const ReplyFields& f, std::initializer_list<uint16_t> values) {
  for (uint16_t value : values)
    if (DocStatusHas(f, value)) return true;
  return false;
}

bool DwsAny(const ReplyFields& f, std::initializer_list<uint16_t> values) {
  for (uint16_t value : values)
    if (DwsHas(f, value)) return true;
  return false;
}

// "No cartridge reported": every head said NO, or nothing was said.
bool NoCartridge(uint16_t head_summary) { return (head_summary & 0x1) != 0 || head_summary == 0; }

// R01 fires with 22 on DSC 0x5B00; R02 also accepts 0x5B10.
int32_t R01(RuleContext& c) { return DscHas(c.fields, 0x5B00) ? 22 : 0; }
int32_t R02(RuleContext& c) { return DscHas(c.fields, 0x5B00) || DscHas(c.fields, 0x5B10) ? 22 : 0; }
int32_t R03(RuleContext& c) { return DscHas(c.fields, 0xFF) ? 24 : 0; }
// NoCartridge also accepts a head summary of 0, so a reply with no head report still counts as
// having no cartridge.
int32_t R04(RuleContext& c) { return DbsIs(c.fields, 3) && NoCartridge(c.head_summary) ? 27 : 0; }
int32_t R05(RuleContext& c) {
  return (DbsIs(c.fields, 3) || DbsIs(c.fields, 6)) && NoCartridge(c.head_summary) ? 27 : 0;
}
int32_t R06(RuleContext& c) { return DocStatusHas(c.fields, 0x1700) ? 12 : 0; }
int32_t R07(RuleContext& c) { return DocStatusAny(c.fields, {0x1700, 0x1710}) ? 12 : 0; }
int32_t R08(RuleContext& c) { return DocStatusHas(c.fields, 0x1200) && DwsHas(c.fields, 0x1900) ? 216 : 0; }
int32_t R09(RuleContext& c) { return DocStatusAny(c.fields, {0x1400, 0x1401}) ? 68 : 0; }
int32_t R10(RuleContext& c) { return DocStatusAny(c.fields, {0x1401, 0x1440}) ? 68 : 0; }
int32_t R11(RuleContext& c) { return DbsIs(c.fields, 3) ? 13 : 0; }
int32_t R12(RuleContext& c) { return DbsIs(c.fields, 3) || DbsIs(c.fields, 6) ? 13 : 0; }
int32_t R13(RuleContext& c) { return DocStatusAny(c.fields, {0x1402, 0x1403, 0x1405}) ? 218 : 0; }
int32_t R14(RuleContext& c) { return DbsIs(c.fields, 1) ? 1 : 0; }
int32_t R15(RuleContext& c) { return DbsIs(c.fields, 2) ? 2 : 0; }
int32_t R16(RuleContext& c) { return DbsIs(c.fields, 4) ? 3 : 0; }
int32_t R17(RuleContext& c) { return DbsIs(c.fields, 5) ? 368 : 0; }

// Leaves cartridge_warning untouched unless head_summary has bit 0x8. When that bit is set it can
// reset the warning to 0.
int32_t R18(RuleContext& c) {
  if (c.head_summary & 0x8) c.cartridge_warning = DwsHas(c.fields, 0x1501) ? 1 : 0;
  return 0;
}

int32_t R19(RuleContext& c) { return DocStatusHas(c.fields, 0x1000) ? 33 : 0; }
int32_t R20(RuleContext& c) { return DocStatusAny(c.fields, {0x1300, 0x1301}) ? 32 : 0; }
int32_t R21(RuleContext& c) { return DocStatusHas(c.fields, 0x1200) ? 62 : 0; }
// Fires for any document_flag other than 1, negatives included. Each list in rule_lists.cpp puts
// it last, as the fallback.
int32_t R22(RuleContext& c) { return c.document_flag != 1 ? 5 : 0; }
int32_t R23(RuleContext& c) {
  return c.document_flag == 0 &&
                 DwsAny(c.fields, {0x1501, 0x1510, 0x1511, 0x1512, 0x1513, 0x1534, 0x1535, 0x1590})
             ? 352
             : 0;
}
int32_t R24(RuleContext& c) { return c.document_flag == 0 && DwsAny(c.fields, {0x1542, 0x1541}) ? 356 : 0; }
int32_t R25(RuleContext& c) {
  return DocStatusAny(c.fields, {0x1601, 0x1611, 0x1612, 0x1613, 0x1634, 0x1635}) ? 60 : 0;
}

// Printing: 4 or 350 (ink warnings) before the job's data were all counted,
// 56 or 351 after.
int32_t R26(RuleContext& c) {
  // A counter of 0 means not printing, so later rules decide.
  if (PageCounterOf(c.fields) == 0) return 0;
  // Example: dws {0x1510, 0} gives mask 0x4, so with no 0x0114 events the answer is 350. Codes
  // 0x1541 and 0x1542 are not in the mask and leave the status at 4 or 56.
  const bool warned = DwsWarningMask(c.fields, c.features) != 0;
  if (c.count_0114_events == 0) return warned ? 350 : 4;
  return warned ? 351 : 56;
}

// Printing, telling ink warnings (350/351) from maintenance warnings (354/355).
int32_t R27(RuleContext& c) {
  if (PageCounterOf(c.fields) == 0) return 0;
  // Ink is tested before maintenance. With both 0x1501 and 0x1541 present, the answer is 350 or
  // 351.
  const bool ink = DwsAny(c.fields, {0x1501, 0x1510});
  const bool maintenance = DwsAny(c.fields, {0x1541, 0x1542});
  if (c.count_0114_events == 0) return ink ? 350 : maintenance ? 354 : 4;
  return ink ? 351 : maintenance ? 355 : 56;
}

int32_t R28(RuleContext& c) {
  // Acts only if head_summary has 0x4, 0x40 or 0x80. 0x1510 with 0x1501 gives 6, 0x1510 alone
  // gives 2, and 0x1501 alone gives 4. With neither code, the earlier value stays.
  if ((c.head_summary & (0x4 | 0x80 | 0x40)) == 0) return 0;
  if (DwsHas(c.fields, 0x1510))
    c.cartridge_warning = DwsHas(c.fields, 0x1501) ? 6 : 2;
  else if (DwsHas(c.fields, 0x1501))
    c.cartridge_warning = 4;
  return 0;
}

int32_t R29(RuleContext& c) { return DocStatusAny(c.fields, {0x1601, 0x1610}) ? 60 : 0; }
int32_t R30(RuleContext& c) { return DocStatusHas(c.fields, 0x1485) ? 219 : 0; }
int32_t R31(RuleContext& c) { return DocStatusHas(c.fields, 0x1441) ? 357 : 0; }
int32_t R32(RuleContext& c) { return DocStatusHas(c.fields, 0x1442) ? 358 : 0; }
int32_t R33(RuleContext& c) { return DocStatusAny(c.fields, {0x1661, 0x1662}) ? 364 : 0; }
int32_t R34(RuleContext& c) { return DjsValue(c.fields) == 5 ? 365 : 0; }
int32_t R35(RuleContext& c) { return DjsValue(c.fields) == 6 ? 366 : 0; }
int32_t R36(RuleContext& c) { return DocStatusHas(c.fields, 0x1810) ? 25 : 0; }
int32_t R37(RuleContext& c) {
  if (!DwsHas(c.fields, 0x1800)) return 0;
  // Not printing gives 11; printing gives 367.
  return PageCounterOf(c.fields) == 0 ? 11 : 367;
}
// As R04, for two-head models: the first head reports no cartridge or nothing.
int32_t R38(RuleContext& c) {
  // The high byte is the first head. A value of 0 (nothing reported) or 1 counts as no cartridge.
  const int first_head = PerHeadSummary(c.fields) >> 8;
  return DbsIs(c.fields, 3) && (first_head == 0 || first_head == 1) ? 27 : 0;
}

// Indexed by Rule; kEnd has no function.
constexpr RuleFunction kRuleFunctions[kRuleCount + 1] = {
    nullptr, R01, R02, R03, R04, R05, R06, R07, R08, R09, R10, R11, R12, R13,
    R14,     R15, R16, R17, R18, R19, R20, R21, R22, R23, R24, R25, R26, R27,
    R28,     R29, R30, R31, R32, R33, R34, R35, R36, R37, R38};

}  // namespace

// The first non-zero answer stops the walk. Side-value rules placed after it never run for that
// reply. With no list, or no rule firing, rule_status keeps its earlier value.
void StatusClassifier::EvaluateRules(const ReplyState& reply, ClassificationState& state,
                                     const JobCounts& counts) const {
  const Rule* rules = FindRuleList(rule_key_);
  if (rules == nullptr) return;
  RuleContext context{reply.fields,   reply.document_flag,      state.head_summary,
                      *features_,     counts.count_0114_events, state.cartridge_warning};
  for (; *rules != Rule::kEnd; ++rules) {
    // The enum value indexes kRuleFunctions directly, so R01 to R38 must keep the values 1 to 38.
    const int32_t status = kRuleFunctions[static_cast<size_t>(*rules)](context);
    if (status != 0) {
      state.rule_status = status;
      return;
    }
  }
}

// head_summary is recomputed first because R04, R05, R18 and R28 read it through the context. The
// answer can be an earlier reply's status when nothing fired.
int32_t StatusClassifier::Classify(const ReplyState& reply, ClassificationState& state,
                                   const JobCounts& counts) const {
  state.head_summary = HeadSummary(reply.fields);
  EvaluateRules(reply, state, counts);
  return state.rule_status;
}

}  // namespace trsm::statcore
