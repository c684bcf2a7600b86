// The feature rows: one per catalogue model, in catalogue order. Fields not
// named in a row are 0. Of the two reserved blocks that carry a 1, nothing
// reads either; the 1 sits in their first word.
#include <classification/model_tables.h>

#include <iterator>

namespace trsm::statcore {
namespace {

// Every row keeps the idle and printing statuses out of the job events and
// merges cartridge kinds 5 and 6 into 1 and 2.
constexpr FeatureRow kFeatureRows[] = {
    // PX-01
    {.key = 31018,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x05, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp01.hlp", .helpFile2 = "drvhelp01.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 1, .inkTankTextAlt = 1},
    // PX-02
    {.key = 31010,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x0C, .dialogSwitches2 = 0x44,
     .helpFile = "drvhelp02.hlp", .helpFile2 = "drvhelp02.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 1, .inkTankTextAlt = 0},
    // PX-03
    {.key = 31012,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp.hlp", .helpFile2 = "drvhelp.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 1, .inkTankTextAlt = 0},
    // PX-04
    {.key = 31020,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp.hlp", .helpFile2 = "drvhelp.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 1, .inkTankTextAlt = 0},
    // PX-05
    {.key = 31014,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp05.hlp", .helpFile2 = "drvhelp05.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 1, .inkTankTextAlt = 0},
    // PX-06
    {.key = 31016,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp06.hlp", .helpFile2 = "drvhelp06.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 1, .inkTankTextAlt = 0},
    // PX-07
    {.key = 30098,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 0, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0x40,
     .helpFile = "drvhelp07.hlp", .helpFile2 = "drvhelp07.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-08
    {.key = 31008,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp08.hlp", .helpFile2 = "drvhelp08.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-09
    {.key = 31002,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp09.hlp", .helpFile2 = "drvhelp09.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-10
    {.key = 31000,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x06, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp10.hlp", .helpFile2 = "drvhelp10.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-11
    {.key = 30094,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 0, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0x40,
     .helpFile = "drvhelp11.hlp", .helpFile2 = "drvhelp11.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-12
    {.key = 30096,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp12.hlp", .helpFile2 = "drvhelp12.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-13
    {.key = 30088,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp13.hlp", .helpFile2 = "drvhelp13.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-14
    {.key = 30092,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp14.hlp", .helpFile2 = "drvhelp14.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-15
    {.key = 30082,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp15.hlp", .helpFile2 = "drvhelp15.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-16
    {.key = 30084,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp16.hlp", .helpFile2 = "drvhelp16.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-17
    {.key = 30086,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp17.hlp", .helpFile2 = "drvhelp17.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-18
    {.key = 30080,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp18.hlp", .helpFile2 = "drvhelp18.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-19
    {.key = 30078,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp19.hlp", .helpFile2 = "drvhelp19.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-20
    {.key = 30076,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp20.hlp", .helpFile2 = "drvhelp20.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-21
    {.key = 30074,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp21.hlp", .helpFile2 = "drvhelp21.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
    // PX-22
    {.key = 30064,
     .noIdleStatus = 1, .keepStatusAtJobEnd = 1, .noPrintingStatus = 1, .printingStatusOnlyWhenIdle = 1,
     .countDws1500 = 1, .mergeVcVl = 1, .reserved_c = {1},
     .dialogSwitches = 0x02, .dialogSwitches2 = 0xC4,
     .helpFile = "drvhelp22.hlp", .helpFile2 = "drvhelp22.hlp", .helpContext = 42, .reserved_e = {1},
     .mediaNoteA = 1, .leverOn2000C = 1, .cancelTextAlt = 0, .inkTankTextAlt = 0},
};
// The row count is fixed at compile time. Adding or dropping a row without changing the 22 here
// stops the build, so the table and its expected count stay in step. Every key in the shown rows
// is distinct (31018 through 30064), so no row is hidden behind an earlier one with the same key
// when FindFeatureRow searches in order.
static_assert(std::size(kFeatureRows) == 22);

}  // namespace

// The array converts to a span of all 22 rows in table order. The rows have static storage
// duration, so the span and any pointer taken from it remain valid for the whole run of the
// program. Callers get read-only access and cannot reorder or change a row.
std::span<const FeatureRow> FeatureTable() { return kFeatureRows; }

// A linear search through the 22 rows, returning the first row whose key equals the argument. For
// example, 31012 matches the third row (PX-03) after three comparisons, and 30064 matches the last
// row (PX-22) after all 22. No shown row has key 0, so a zero key ends in a null result, as does
// any key absent from the table.
const FeatureRow* FindFeatureRow(ModelKey key) {
  // The loop binds each row by const reference. This is why the address taken below points at the
  // table entry itself rather than at a temporary copy, which would dangle once the function
  // returned.
  for (const FeatureRow& row : kFeatureRows) {
    // The first match ends the search at once, so if two rows ever shared a key, the later one
    // could never be found. The returned pointer refers into the static table and never needs
    // freeing.
    if (row.key == key) return &row;
  }
  // The loop ran over every row without a match, so callers must check for null before
  // dereferencing the result.
  return nullptr;
}

}  // namespace trsm::statcore
