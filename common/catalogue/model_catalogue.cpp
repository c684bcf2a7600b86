// The catalogue rows and the look-ups by driver name.
#include <catalogue/model_catalogue.h>

#include "catalogue_internal.h"

#include <cstring>

namespace trsm::catalogue {
namespace {

// The columns that differ between models; the rest are the same in every row.
struct RowSpec {
  uint32_t display_name_id;
  std::string_view display_name;
  uint32_t short_name_id;
  std::string_view short_name;
  std::string_view statres_file;
  // A 1-based record number: MakeRow takes kStatusRequests[request - 1], so it must lie between 1
  // and kStatusRequestCount (10). PX-01's 10 picks the last record, index 9.
  int request;
  uint32_t flags;
  uint16_t blink_picture;
  uint32_t family_flag;
  uint16_t ink_system;
  PictureGroup picture_routine;
  uint16_t cancel_mode;
  uint16_t lever_kind;
  uint16_t page_variant;
  uint16_t ink_warning;
  uint16_t cap8;
  uint16_t second_error_check;
  uint16_t alternative_text;
  uint16_t warning_text;
};

// Builds a row at compile time. Columns outside RowSpec get one constant for every model: cap1 0,
// cartridge_display 1, cap3 3, keep_reply 0, alt_offline 0, cap4 0 and ink_text 1. key_copy
// repeats display_name_id, and popup_menu, banner and ink_level_display keep their member defaults
// of 1.
constexpr ModelRow MakeRow(const RowSpec& spec) {
  ModelRow row{};
  row.display_name_id = spec.display_name_id;
  // CopyText keeps at most 63 characters and fills the rest of the 64-byte field with NULs, so
  // FieldText always finds an end.
  CopyText(row.display_name, spec.display_name);
  row.short_name_id = spec.short_name_id;
  CopyText(row.short_name, spec.short_name);
  CopyText(row.statres_file, spec.statres_file);
  row.request = &kStatusRequests[spec.request - 1];
  row.flags = spec.flags;
  row.blink_picture = spec.blink_picture;
  row.cap1 = 0;
  row.cartridge_display = 1;
  row.cap3 = 3;
  row.family_flag = spec.family_flag;
  row.keep_reply = 0;
  row.ink_system = spec.ink_system;
  row.picture_routine = spec.picture_routine;
  row.alt_offline = 0;
  row.cap4 = 0;
  row.cancel_mode = spec.cancel_mode;
  row.lever_kind = spec.lever_kind;
  row.page_variant = spec.page_variant;
  row.ink_text = 1;
  row.key_copy = spec.display_name_id;
  row.ink_warning = spec.ink_warning;
  row.cap8 = spec.cap8;
  row.second_error_check = spec.second_error_check;
  row.alternative_text = spec.alternative_text;
  row.warning_text = spec.warning_text;
  return row;
}

using enum PictureGroup;

// Filled again from the string table at start (LoadCatalogueTexts).
constinit ModelRow g_catalogue[kModelCount] = {
    // id, display name, id, short name, resource library, request, flags, picture, familyFlag, inkSystem,
    // routine, cancelMode, leverKind, page variant, ink warning, cap8, secondErrorCheck, alt. text, warning text
    MakeRow({31018, "Ulvar PX-01", 32018, "PX-01", "statres01.dll", 10, 0x00480042, 3798, 0, 1, kA, 2, 3, 0, 1, 0, 1, 1, 1}),
    MakeRow({31010, "Ulvar PX-02", 32010, "PX-02", "statres02.dll", 6, 0x00080000, 3713, 0, 1, kB, 1, 1, 0, 1, 0, 0, 1, 0}),
    MakeRow({31012, "Ulvar PX-03 Printer", 32012, "PX-03", "statres.dll", 1, 0x000F0057, 3751, 1, 2, kC, 1, 1, 2, 0, 0, 1, 1, 0}),
    MakeRow({31020, "Ulvar PX-04 Printer", 32020, "PX-04", "statres.dll", 1, 0x000F0057, 3802, 1, 2, kC, 1, 1, 2, 0, 0, 1, 1, 0}),
    MakeRow({31014, "Ulvar PX-05", 32014, "PX-05", "statres05.dll", 9, 0x000F0057, 3732, 1, 2, kC, 1, 1, 2, 0, 0, 1, 1, 0}),
    MakeRow({31016, "Ulvar PX-06", 32016, "PX-06", "statres06.dll", 4, 0x00080057, 3770, 1, 2, kD, 1, 1, 2, 0, 1, 1, 1, 0}),
    MakeRow({30098, "Ulvar PX-07", 30198, "PX-07", "statres07.dll", 5, 0x00080008, 3578, 1, 1, kB, 1, 1, 0, 1, 0, 1, 0, 0}),
    MakeRow({31008, "Ulvar PX-08", 32008, "PX-08", "statres08.dll", 4, 0x00080050, 3691, 1, 2, kE, 1, 1, 2, 0, 1, 1, 0, 0}),
    MakeRow({31002, "Ulvar PX-09", 32002, "PX-09", "statres09.dll", 1, 0x00080050, 3624, 1, 2, kC, 1, 1, 2, 0, 0, 1, 0, 0}),
    MakeRow({31000, "Ulvar PX-10", 32000, "PX-10", "statres10.dll", 3, 0x00080007, 3602, 1, 1, kB, 1, 1, 2, 1, 0, 1, 0, 0}),
    MakeRow({30094, "Ulvar PX-11", 30194, "PX-11", "statres11.dll", 5, 0x00080008, 3578, 1, 1, kB, 1, 1, 0, 1, 0, 1, 0, 0}),
    MakeRow({30096, "Ulvar PX-12", 30196, "PX-12", "statres12.dll", 4, 0x00080050, 3555, 1, 2, kE, 1, 1, 2, 0, 1, 1, 0, 0}),
    MakeRow({30088, "Ulvar PX-13", 30188, "PX-13", "statres13.dll", 1, 0x000F0057, 3472, 1, 2, kC, 1, 1, 2, 0, 0, 1, 0, 0}),
    MakeRow({30092, "Ulvar PX-14", 30192, "PX-14", "statres14.dll", 1, 0x000F0057, 3532, 1, 2, kC, 1, 1, 2, 0, 0, 1, 0, 0}),
    MakeRow({30082, "Ulvar PX-15", 30182, "PX-15", "statres15.dll", 4, 0x000F0050, 3382, 1, 2, kE, 1, 1, 2, 0, 1, 1, 0, 0}),
    MakeRow({30084, "Ulvar PX-16", 30184, "PX-16", "statres16.dll", 4, 0x02080157, 3412, 1, 2, kE, 1, 1, 2, 0, 1, 1, 0, 0}),
    MakeRow({30086, "Ulvar PX-17", 30186, "PX-17", "statres17.dll", 4, 0x02080157, 3442, 1, 2, kE, 1, 1, 2, 0, 1, 1, 0, 0}),
    MakeRow({30080, "Ulvar PX-18", 30180, "PX-18", "statres18.dll", 1, 0x000F0057, 3352, 1, 2, kF, 1, 1, 2, 0, 0, 1, 0, 0}),
    MakeRow({30078, "Ulvar PX-19", 30178, "PX-19", "statres19.dll", 2, 0x00080017, 3322, 1, 1, kB, 1, 1, 2, 1, 0, 1, 0, 0}),
    MakeRow({30076, "Ulvar PX-20", 30176, "PX-20", "statres20.dll", 1, 0x000F0057, 3292, 1, 2, kF, 1, 1, 2, 0, 0, 1, 0, 0}),
    MakeRow({30074, "Ulvar PX-21", 30174, "PX-21", "statres21.dll", 1, 0x000F0057, 3262, 1, 2, kF, 1, 1, 2, 0, 0, 1, 0, 0}),
    MakeRow({30064, "Ulvar PX-22", 30164, "PX-22", "statres22.dll", 1, 0x000F0057, 3112, 1, 2, kF, 1, 1, 2, 0, 0, 1, 0, 0}),
};

// Reads string `id` into `field` when the table has it.
template <size_t N>
void LoadField(HINSTANCE instance, UINT id, char (&field)[N]) {
  // The string is read into a zeroed scratch buffer first. LoadStringA answers 0 when the table
  // lacks the id, so a missing string leaves the field as it was. Otherwise its text, cut to N - 1
  // characters with a NUL, replaces all N bytes, and the zeros after it clear any longer old name.
  char text[N] = {};
  if (LoadStringA(instance, id, text, static_cast<int>(N)) > 0) std::memcpy(field, text, N);
}

}  // namespace

// The span views the same global rows that LoadCatalogueTexts rewrites, so a change through it is
// seen by every look-up below.
std::span<ModelRow, kModelCount> CatalogueRows() { return g_catalogue; }

// Look-ups made after this call compare against the names from `instance`'s string table. Those
// made before it see the built-in names.
void LoadCatalogueTexts(HINSTANCE instance) {
  for (ModelRow& row : g_catalogue) {
    LoadField(instance, row.display_name_id, row.display_name);
    LoadField(instance, row.short_name_id, row.short_name);
  }
}

// The comparison is exact and case-sensitive on the text up to the field's NUL. "Ulvar PX-03" does
// not find the "Ulvar PX-03 Printer" row. When two rows carry the same name, the earlier row wins.
const ModelRow* FindModel(std::string_view driver) {
  for (const ModelRow& row : g_catalogue)
    if (FieldText(row.display_name) == driver) return &row;
  return nullptr;
}

// No row in the table has flags 0, so here 0 means the driver is unknown.
uint32_t ModelFlags(std::string_view driver) {
  const ModelRow* row = FindModel(driver);
  return row ? row->flags : 0;
}

// With the table as built, "Ulvar PX-01" and "Ulvar PX-02" (family_flag 0) give 1, "Ulvar PX-03
// Printer" (family_flag 1) gives 0, and an unknown driver gives 1.
int FamilyFlagOff(std::string_view driver) {
  const ModelRow* row = FindModel(driver);
  return !row || row->family_flag != 1 ? 1 : 0;
}

HMODULE LoadModelResources(std::string_view driver) {
  const ModelRow* row = FindModel(driver);
  if (!row) return nullptr;
  // The path is the system directory, a backslash and the row's library name, for example
  // statres01.dll. The caller holds the reference that LoadLibraryA takes and releases it with
  // FreeLibrary.
  return LoadLibraryA(SystemFilePath(FieldText(row->statres_file)).c_str());
}

}  // namespace trsm::catalogue
