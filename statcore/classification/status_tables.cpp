// The status description table: per model key, the cartridge table and the
// descriptor array. Each model describes the statuses its rules and the job
// events can give it (28 to 35 codes), with pictures from its own range.
#include <classification/model_tables.h>

#include "status_messages.h"

#include <iterator>

namespace trsm::statcore {
namespace {

using messages::BuildDescriptors;
using messages::kNarrowLayout;
using messages::kWideLayout;

// Cartridge tables. The first row names the cartridge for the device
// information query; the rows after the 0x1 row are never named.
constexpr uint32_t kColourCartridgeName = 4512;
constexpr uint32_t kLightCartridgeName = 4513;
// Most models: a colour cartridge beside black.
constexpr CartridgeRow kCartridgesColour[] = {{0x4, 0, kColourCartridgeName}, {0x1, 0, 0}, {0, 0, 0}};
// PX-06, PX-08, PX-12, PX-15, PX-16, PX-17: a light-ink cartridge.
constexpr CartridgeRow kCartridgesLight[] = {
    {0x20, 0, kLightCartridgeName}, {0x1, 0, 0}, {0x200, 0, 0}, {0, 0, 0}};
// PX-07, PX-11.
constexpr CartridgeRow kCartridgesVc[] = {{0x40, 0, kColourCartridgeName}, {0x1, 0, 0}, {0, 0, 0}};
// PX-03, PX-04, PX-05: may also report no cartridge at all (0x200).
constexpr CartridgeRow kCartridgesColourNs[] = {
    {0x4, 0, kColourCartridgeName}, {0x1, 0, 0}, {0x200, 0, 0}, {0, 0, 0}};

// The codes each model describes, in code order. Every model has the
// statuses of the job events and of the rules all lists share; the rest
// follows its rule list.
constexpr uint32_t kCodesPx01[] = {1,  2,  4,   5,   9,   10,  11,  12,  13,  22,  24,  25,
                                   27, 32, 33,  35,  56,  62,  68,  216, 301, 305, 307, 308,
                                   350, 351, 352, 354, 356, 364, 365, 366, 367, 368, 369};
constexpr uint32_t kCodesPx02[] = {1,  2,   4,   5,   9,   10,  12,  13,  22,  24,  27,  32,  33,  35,  56,
                                   62, 68,  216, 218, 300, 301, 305, 307, 308, 350, 351, 352, 354, 355, 356};
// PX-03, PX-04, PX-05, PX-09, PX-13, PX-14, PX-18, PX-20, PX-21, PX-22.
constexpr uint32_t kCodesPx03[] = {1,  2,  3,  4,  5,   9,   10,  12,  13,  22,  24,  27,  32,  33,  35,
                                   56, 60, 62, 68, 216, 218, 300, 301, 305, 307, 308, 350, 351, 352};
// PX-06, PX-08, PX-12, PX-15.
constexpr uint32_t kCodesPx06[] = {1,  2,  3,  4,  5,   9,   10,  12,  13,  22,  24,  27,  32,  33,  35,
                                   56, 60, 62, 68, 216, 218, 219, 300, 301, 305, 307, 308, 350, 351, 352};
// PX-16, PX-17.
constexpr uint32_t kCodesPx16[] = {1,  2,  3,   4,   5,   9,   10,  12,  13,  22,  24,  27,  32,  33,  35,  56,
                                   60, 62, 68,  216, 218, 219, 300, 301, 305, 307, 308, 350, 351, 352, 357, 358};
// PX-10, PX-19.
constexpr uint32_t kCodesPx10[] = {1,  2,  3,   4,   5,   9,   10,  12,  13,  22,  24,  27,  32,  33,  35,  56,
                                   60, 62, 68,  216, 218, 300, 301, 305, 307, 308, 350, 351, 352, 354, 355, 356};
// PX-07, PX-11.
constexpr uint32_t kCodesPx07[] = {1,  2,  3,   4,   5,   9,   10,  12,  13,  22,  24,  27,  32,  33,  35,
                                   56, 62, 68,  216, 300, 301, 305, 307, 308, 350, 351, 352, 354, 355, 356};

// Descriptor arrays: codes, first picture of the model's range, layout.
constexpr auto kPx01 = BuildDescriptors(kCodesPx01, 3576, kNarrowLayout);
constexpr auto kPx02 = BuildDescriptors(kCodesPx02, 3711, kWideLayout);
constexpr auto kPx03 = BuildDescriptors(kCodesPx03, 3749, kWideLayout);
constexpr auto kPx04 = BuildDescriptors(kCodesPx03, 3800, kWideLayout);
constexpr auto kPx05 = BuildDescriptors(kCodesPx03, 3730, kWideLayout);
constexpr auto kPx06 = BuildDescriptors(kCodesPx06, 3768, kWideLayout);
constexpr auto kPx07 = BuildDescriptors(kCodesPx07, 3576, kWideLayout);
constexpr auto kPx08 = BuildDescriptors(kCodesPx06, 3689, kWideLayout);
constexpr auto kPx09 = BuildDescriptors(kCodesPx03, 3622, kWideLayout);
constexpr auto kPx10 = BuildDescriptors(kCodesPx10, 3600, kWideLayout);
constexpr auto kPx11 = BuildDescriptors(kCodesPx07, 3576, kWideLayout);
constexpr auto kPx12 = BuildDescriptors(kCodesPx06, 3553, kWideLayout);
constexpr auto kPx13 = BuildDescriptors(kCodesPx03, 3470, kWideLayout);
constexpr auto kPx14 = BuildDescriptors(kCodesPx03, 3530, kWideLayout);
constexpr auto kPx15 = BuildDescriptors(kCodesPx06, 3380, kWideLayout);
constexpr auto kPx16 = BuildDescriptors(kCodesPx16, 3410, kWideLayout);
constexpr auto kPx17 = BuildDescriptors(kCodesPx16, 3440, kWideLayout);
constexpr auto kPx18 = BuildDescriptors(kCodesPx03, 3350, kWideLayout);
constexpr auto kPx19 = BuildDescriptors(kCodesPx10, 3320, kWideLayout);
constexpr auto kPx20 = BuildDescriptors(kCodesPx03, 3290, kWideLayout);
constexpr auto kPx21 = BuildDescriptors(kCodesPx03, 3260, kWideLayout);
constexpr auto kPx22 = BuildDescriptors(kCodesPx03, 3110, kWideLayout);

// Catalogue order; the last two keys belong to no catalogue model and are
// never selected.
constexpr StatusTableRow kStatusTable[] = {
    {31018, kCartridgesColour, kPx01.data(), {}},    // PX-01
    {31010, kCartridgesColour, kPx02.data(), {}},    // PX-02
    {31012, kCartridgesColourNs, kPx03.data(), {}},  // PX-03
    {31020, kCartridgesColourNs, kPx04.data(), {}},  // PX-04
    {31014, kCartridgesColourNs, kPx05.data(), {}},  // PX-05
    {31016, kCartridgesLight, kPx06.data(), {}},     // PX-06
    {30098, kCartridgesVc, kPx07.data(), {}},        // PX-07
    {31008, kCartridgesLight, kPx08.data(), {}},     // PX-08
    {31002, kCartridgesColour, kPx09.data(), {}},    // PX-09
    {31000, kCartridgesColour, kPx10.data(), {}},    // PX-10
    {30094, kCartridgesVc, kPx11.data(), {}},        // PX-11
    {30096, kCartridgesLight, kPx12.data(), {}},     // PX-12
    {30088, kCartridgesColour, kPx13.data(), {}},    // PX-13
    {30092, kCartridgesColour, kPx14.data(), {}},    // PX-14
    {30082, kCartridgesLight, kPx15.data(), {}},     // PX-15
    {30084, kCartridgesLight, kPx16.data(), {}},     // PX-16
    {30086, kCartridgesLight, kPx17.data(), {}},     // PX-17
    {30080, kCartridgesColour, kPx18.data(), {}},    // PX-18
    {30078, kCartridgesColour, kPx19.data(), {}},    // PX-19
    {30076, kCartridgesColour, kPx20.data(), {}},    // PX-20
    {30074, kCartridgesColour, kPx21.data(), {}},    // PX-21
    {30064, kCartridgesColour, kPx22.data(), {}},    // PX-22
    {31004, kCartridgesColourNs, kPx03.data(), {}},  // no catalogue row
    {31006, kCartridgesLight, kPx16.data(), {}},     // no catalogue row
};
static_assert(std::size(kStatusTable) == 24);

}  // namespace

std::span<const StatusTableRow> StatusDescriptionTable() { return kStatusTable; }

const StatusTableRow* FindStatusTable(ModelKey key) {
  for (const StatusTableRow& row : kStatusTable) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

const StatusDescriptor* FindDescriptor(const StatusTableRow& table, int32_t code) {
  // Code 0 ends the array, so it never names a row.
  if (code == 0) return nullptr;
  for (const StatusDescriptor* row = table.descriptors; row->code != 0; ++row) {
    if (static_cast<int32_t>(row->code) == code) return row;
  }
  return nullptr;
}

}  // namespace trsm::statcore
