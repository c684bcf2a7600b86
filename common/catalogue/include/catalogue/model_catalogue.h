// The model catalogue: the printer models the status monitor knows, keyed by
// the driver (display) name the Windows printer list shows, with each
// model's short name, status request, resource library and switches.
//
// One definition, compiled into both the status monitor and the analysis
// library. The display and short names are the texts of the program's
// string table; the rows start out with them and LoadCatalogueTexts reads
// them again from the string table of the module that carries it.
#pragma once

#include <catalogue/status_requests.h>

#include <platform/win32.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace trsm::catalogue {

inline constexpr int kModelCount = 22;
inline constexpr size_t kDisplayNameBytes = 64;
inline constexpr size_t kShortNameBytes = 32;
inline constexpr size_t kModuleFileBytes = 16;

// Flags word bit 8: the printer reports a first CHD item that the parser drops.
inline constexpr uint32_t kSkipFirstHead = 0x100;

// The six routines of the status pictures; rows of one group share a routine.
// The status monitor maps a group to its routine, the analysis library to
// none. (The letters are the catalogue's own grouping.)
enum class PictureGroup : uint8_t { kA, kB, kC, kD, kE, kF };

struct ModelRow {
  uint32_t display_name_id;             // string id of the display name; the model key of the analysis
  char display_name[kDisplayNameBytes];  // the driver name as Windows knows it ("Ulvar PX-01")
  uint32_t short_name_id;
  char short_name[kShortNameBytes];  // the model name in the printer's device ID ("PX-01")
  char statres_file[kModuleFileBytes];  // the model's resource library
  const StatusRequest* request;
  uint32_t flags;          // port and protocol switches of the port service; kSkipFirstHead
  uint16_t blink_picture;  // printer picture of the blink phase, in the resource library
  uint16_t cap1;
  uint16_t cartridge_display;  // 1: one cartridge text in the status panel
  uint16_t cap3;
  uint32_t family_flag;  // read through FamilyFlagOff
  uint16_t keep_reply;   // 1: keep the last status reply for replay
  uint16_t ink_system;   // 1 or 2
  PictureGroup picture_routine;
  uint16_t alt_offline;  // 1: port service codes 257 and 258 become sub-code 12 instead of 1
  uint16_t cap4;
  uint16_t cancel_mode;   // when the analysis's cancel trigger is evaluated
  uint16_t lever_kind;    // 0: the model reports no lever position
  uint16_t page_variant;  // 0 or 2; 2 selects the alternative status page templates
  uint16_t ink_text;      // ink and cartridge text switch of the status panel
  uint32_t key_copy;      // the display-name id again
  uint16_t ink_warning;   // ink-warning handling of the status panel
  uint16_t cap8;          // 1 for the models with light inks
  uint16_t second_error_check;
  uint16_t alternative_text;  // alternative cartridge texts of the status panel
  uint16_t warning_text;      // formatted warning texts of the status panel
  // The monitor's menu and ink-level words. The catalogue lists no value
  // for them, so every model has the one that keeps its menu items usable
  // and its status text following the ink levels.
  uint16_t popup_menu = 1;         // 0: ink-warning pop-up item greyed; 2: always usable; else by the CIL state
  uint16_t banner = 1;             // 1: the banner guide item is usable
  uint16_t ink_level_display = 1;  // 1: ink level changes rebuild the displayed status text
};

// The 22 rows, in catalogue order.
std::span<ModelRow, kModelCount> CatalogueRows();

// For every row, the display name and the short name from `instance`'s
// string table, cut to their fields; a string the table lacks leaves the
// row's name as it was.
void LoadCatalogueTexts(HINSTANCE instance);

// The first row whose display name equals `driver` exactly, or null.
const ModelRow* FindModel(std::string_view driver);
// The row's flags word, 0 for an unknown driver.
uint32_t ModelFlags(std::string_view driver);
// 1 when the driver has no row or its familyFlag is not 1, else 0.
int FamilyFlagOff(std::string_view driver);

// The row's resource library, loaded from the system directory; null when
// the driver is unknown or the load fails.
HMODULE LoadModelResources(std::string_view driver);

}  // namespace trsm::catalogue
