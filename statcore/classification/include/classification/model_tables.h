// The constant per-model tables that say what a printer's reply means:
// the feature rows (switches of the analysis and the dialogs), the rule
// lists, the cartridge tables and the status description tables.
//
// Every table is keyed by the model key, the string id of the model's
// display name in the model catalogue (31012 for PX-03). The tables hold a
// few rows for keys that no catalogue row has; they are never selected.
#pragma once

#include <classification/status_descriptor.h>

#include <cstdint>
#include <span>

namespace trsm::statcore {

using ModelKey = uint32_t;

// Switches of one model, in the order the analysis has always kept them.
// The reserved words are part of every row but nothing reads them. Every
// field defaults to 0 so that a row names only what it sets.
struct FeatureRow {
  ModelKey key = 0;
  uint16_t recoverOnDws1300 = 0;   // DWS 0x1300/0x1301 arm recovery for port errors 0x10000/0x10001
  uint16_t idleOnDocDs = 0;        // a first DOC status item DS means the printer has finished
  uint16_t recoverOnHead = 0;      // head summary bit 0x1 arms recovery for port errors 0x2000x
  uint16_t noIdleStatus = 0;       // job end never shows status 8
  uint16_t keepStatusAtJobEnd = 0;  // job end shows status 8 only after a page started
  uint16_t noPrintingStatus = 0;    // a page start never sends status 7
  uint16_t printingStatusOnlyWhenIdle = 0;  // a page start sends status 7 only with DOC and DSC empty
  uint16_t usbParallelStatus = 0;   // the parallel-over-USB event shows status 306, else 10
  uint16_t reserved_a[3]{};
  uint16_t dwsWarnMode = 0;  // 3: the user's warning mask may hide DWS 0x1500, 0x1501, 0x1510
  uint16_t reserved_b = 0;
  uint16_t countDws1500 = 0;   // DWS 0x1500 counts as warning bit 0x1
  uint16_t dws1501ByHead = 0;  // DWS 0x1501 counts as bit 0x1 instead of 0x2 when the head summary has 0x8
  uint16_t twoHeads = 0;       // cartridge kinds are reported for two slots
  uint16_t mergeVcVl = 0;      // cartridge kinds 5 and 6 are reported as 1 and 2
  uint16_t reserved_c[5]{};
  uint8_t dialogSwitches = 0;   // 0x01 cartridge dialog, 0x02 and 0x20 paged guide, 0x04 ink-tank dialog
  uint8_t dialogSwitches2 = 0;  // 0x04 cancel notice, 0x80 lever guide
  uint8_t reserved_d[34]{};
  const char* helpFile = nullptr;   // the model's driver help file, for the Help buttons
  const char* helpFile2 = nullptr;  // the same name again; not read
  uint32_t helpContext = 0;   // help context id of the Help buttons
  uint16_t reserved_e[16]{};
  uint16_t deviceInfoWord = 0;  // read by the device information query
  uint16_t reserved_f[5]{};
  uint16_t mediaNoteA = 0;        // media guide option text
  uint16_t mediaNoteB = 0;        // media guide option text
  uint16_t cancelTwoButtons = 0;  // cancel notice with two buttons
  uint16_t reserved_g = 0;
  uint16_t leverOn2000C = 0;   // port error 0x2000C also leads to the lever guide
  uint16_t cancelTextAlt = 0;  // alternative cancel notice text
  uint16_t inkTankTextAlt = 0;  // alternative ink-tank dialog text
};

// The rules of the rule lists. A list is evaluated in order and the first
// rule that fires decides the status; kEnd closes a list.
enum class Rule : uint8_t {
  kEnd = 0,
  kR01, kR02, kR03, kR04, kR05, kR06, kR07, kR08, kR09, kR10,
  kR11, kR12, kR13, kR14, kR15, kR16, kR17, kR18, kR19, kR20,
  kR21, kR22, kR23, kR24, kR25, kR26, kR27, kR28, kR29, kR30,
  kR31, kR32, kR33, kR34, kR35, kR36, kR37, kR38,
};
constexpr int kRuleCount = 38;

struct RuleTableRow {
  ModelKey key;
  const Rule* rules;  // ends with Rule::kEnd
};

// One row of a model's cartridge table; a head_mask of 0 ends the table.
struct CartridgeRow {
  uint32_t head_mask;       // head summary bits of this cartridge
  uint32_t reserved;        // not read
  uint32_t name_string_id;  // cartridge name, read only by the device information query
};

struct StatusTableRow {
  ModelKey key;
  const CartridgeRow* cartridges;       // ends with a 0 mask
  const StatusDescriptor* descriptors;  // ends with code 0
  const void* reserved[2];              // not read
};

// The whole tables, in their row order.
std::span<const FeatureRow> FeatureTable();
std::span<const RuleTableRow> RuleTable();
std::span<const StatusTableRow> StatusDescriptionTable();

// First row with the key, or null.
const FeatureRow* FindFeatureRow(ModelKey key);
const Rule* FindRuleList(ModelKey key);
const StatusTableRow* FindStatusTable(ModelKey key);

// The first descriptor of the table whose code is `code`, or null.
const StatusDescriptor* FindDescriptor(const StatusTableRow& table, int32_t code);

}  // namespace trsm::statcore
