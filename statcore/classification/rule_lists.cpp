// The rule lists in evaluation order, and the rule table that gives each
// model key its list. Models that behave alike share one list.
#include <classification/model_tables.h>

#include <iterator>

namespace trsm::statcore {
namespace {

// PX-01
constexpr Rule kListPx01[] = {
    Rule::kR17, Rule::kR01, Rule::kR03, Rule::kR20, Rule::kR36, Rule::kR06, Rule::kR09, Rule::kR08,
    Rule::kR04, Rule::kR33, Rule::kR12, Rule::kR13, Rule::kR21, Rule::kR19, Rule::kR37, Rule::kR14,
    Rule::kR15, Rule::kR16, Rule::kR35, Rule::kR34, Rule::kR18, Rule::kR28, Rule::kR27, Rule::kR23,
    Rule::kR24, Rule::kR22, Rule::kEnd};

// PX-02
constexpr Rule kListPx02[] = {
    Rule::kR02, Rule::kR03, Rule::kR20, Rule::kR07, Rule::kR09, Rule::kR08, Rule::kR05, Rule::kR12,
    Rule::kR13, Rule::kR21, Rule::kR19, Rule::kR14, Rule::kR15, Rule::kR27, Rule::kR23, Rule::kR24,
    Rule::kR22, Rule::kEnd};

// PX-03, PX-04, PX-05, PX-09, PX-13, PX-14, PX-18, PX-20, PX-21, PX-22 and key 31004
constexpr Rule kListPx03[] = {
    Rule::kR01, Rule::kR03, Rule::kR20, Rule::kR06, Rule::kR09, Rule::kR08, Rule::kR04, Rule::kR25,
    Rule::kR18, Rule::kR28, Rule::kR11, Rule::kR13, Rule::kR21, Rule::kR19, Rule::kR14, Rule::kR15,
    Rule::kR16, Rule::kR26, Rule::kR23, Rule::kR22, Rule::kEnd};

// PX-06
constexpr Rule kListPx06[] = {
    Rule::kR01, Rule::kR03, Rule::kR20, Rule::kR06, Rule::kR30, Rule::kR10, Rule::kR08, Rule::kR38,
    Rule::kR25, Rule::kR11, Rule::kR13, Rule::kR21, Rule::kR19, Rule::kR14, Rule::kR15, Rule::kR16,
    Rule::kR26, Rule::kR23, Rule::kR22, Rule::kEnd};

// PX-16, PX-17 and key 31006
constexpr Rule kListPx16[] = {
    Rule::kR01, Rule::kR03, Rule::kR20, Rule::kR06, Rule::kR30, Rule::kR10, Rule::kR08, Rule::kR38,
    Rule::kR25, Rule::kR11, Rule::kR31, Rule::kR13, Rule::kR32, Rule::kR21, Rule::kR19, Rule::kR14,
    Rule::kR15, Rule::kR16, Rule::kR26, Rule::kR23, Rule::kR22, Rule::kEnd};

// PX-08, PX-12, PX-15
constexpr Rule kListPx08[] = {
    Rule::kR01, Rule::kR03, Rule::kR20, Rule::kR06, Rule::kR30, Rule::kR09, Rule::kR08, Rule::kR04,
    Rule::kR25, Rule::kR11, Rule::kR13, Rule::kR21, Rule::kR19, Rule::kR14, Rule::kR15, Rule::kR16,
    Rule::kR26, Rule::kR23, Rule::kR22, Rule::kEnd};

// PX-10, PX-19
constexpr Rule kListPx10[] = {
    Rule::kR01, Rule::kR03, Rule::kR20, Rule::kR06, Rule::kR09, Rule::kR08, Rule::kR04, Rule::kR29,
    Rule::kR18, Rule::kR28, Rule::kR12, Rule::kR13, Rule::kR21, Rule::kR19, Rule::kR14, Rule::kR15,
    Rule::kR16, Rule::kR27, Rule::kR23, Rule::kR24, Rule::kR22, Rule::kEnd};

// PX-07, PX-11
constexpr Rule kListPx07[] = {
    Rule::kR01, Rule::kR03, Rule::kR20, Rule::kR06, Rule::kR09, Rule::kR08, Rule::kR04, Rule::kR18,
    Rule::kR28, Rule::kR11, Rule::kR21, Rule::kR19, Rule::kR14, Rule::kR15, Rule::kR16, Rule::kR27,
    Rule::kR23, Rule::kR24, Rule::kR22, Rule::kEnd};

// Catalogue order; the last two keys belong to no catalogue model.
constexpr RuleTableRow kRuleTable[] = {
    {31018, kListPx01},  // PX-01
    {31010, kListPx02},  // PX-02
    {31012, kListPx03},  // PX-03
    {31020, kListPx03},  // PX-04
    {31014, kListPx03},  // PX-05
    {31016, kListPx06},  // PX-06
    {30098, kListPx07},  // PX-07
    {31008, kListPx08},  // PX-08
    {31002, kListPx03},  // PX-09
    {31000, kListPx10},  // PX-10
    {30094, kListPx07},  // PX-11
    {30096, kListPx08},  // PX-12
    {30088, kListPx03},  // PX-13
    {30092, kListPx03},  // PX-14
    {30082, kListPx08},  // PX-15
    {30084, kListPx16},  // PX-16
    {30086, kListPx16},  // PX-17
    {30080, kListPx03},  // PX-18
    {30078, kListPx10},  // PX-19
    {30076, kListPx03},  // PX-20
    {30074, kListPx03},  // PX-21
    {30064, kListPx03},  // PX-22
    {31004, kListPx03},  // no catalogue row
    {31006, kListPx16},  // no catalogue row
};
static_assert(std::size(kRuleTable) == 24);

}  // namespace

std::span<const RuleTableRow> RuleTable() { return kRuleTable; }

const Rule* FindRuleList(ModelKey key) {
  for (const RuleTableRow& row : kRuleTable) {
    if (row.key == key) return row.rules;
  }
  return nullptr;
}

}  // namespace trsm::statcore
