// HT2Init and HT2InitComponent: a handle is set up from the job parameters,
// the print-mode record and the halftone tables it names. Each component's
// method builds its own work block from the set-up records; the table blocks
// read here are released again once every method has taken what it needs.
#include "htone_internal.h"

#include <htone/halftone_record_file.h>

#include <paramdb/database_file.h>

#include <algorithm>

namespace trsm::htone {
namespace {

int CodeOf(paramdb::Error error) { return paramdb::ErrorCode(error); }

// The table blocks of one set-up: the main block and one per component.
struct SetupTables {
  // main_block and each component_block in the set-up records point into these buffers. The
  // buffers live only until SetUpComponents returns, so methods must take what they need during
  // their init.
  ByteBuffer main;
  ByteBuffer components[kComponents];
};

// Carries one set-up through PrepareComponents and RunMethodInits. exported turns true once any
// line method hands over a matrix, and that changes what SetUpComponents answers.
struct SetupContext {
  const JobParams& params;
  HT2Handle& handle;
  uint32_t state;
  const paramdb::PrintModeRecord& record;
  HtCommonSetup common;
  HtComponentMode modes[kComponents];
  bool exported = false;
};

// Halftone kind 256 (the caller dithers) excludes matrix-export mode, and a
// band height needs member 26 set to 1.
int CheckJobParams(const JobParams* params) {
  if (params == nullptr) return HT2_ERR_INVALID;
  if (params->halftone_kind == kHalftoneKindCallerDithers && params->matrix_export == 1) return HT2_ERR_INVALID;
  if (params->lines_per_band != 0 && params->band_switch != 1) return HT2_ERR_INVALID;
  return HT2_SUCCESS;
}

// Caller dithering takes precedence, so matrix export is flagged only without it. Only the
// arrangement's low four bits are kept, placed at kModeArrangementShift.
uint32_t ModeFlags(const JobParams& params, const paramdb::ComponentEntry& entry) {
  uint32_t flags = entry.flag_field & kModeFlagField;
  if (params.halftone_kind == kHalftoneKindCallerDithers)
    flags |= kModeCallerDithers;
  else if (params.matrix_export == 1)
    flags |= kModeMatrixExport;
  if (params.mode_switch != 0) flags |= kModeSwitch16;
  flags |= uint32_t(entry.arrangement & 0xF) << kModeArrangementShift;
  return flags;
}

// Reads the handle's component count and line width, so SetUpComponents must set those fields
// before building the common record.
HtCommonSetup CommonSetup(const JobParams& params, const HT2Handle& handle, const uint8_t* main_block) {
  HtCommonSetup common{};
  common.component_count = handle.component_count;
  common.input_resolution_x = params.input_resolution_x;
  common.input_resolution_y = params.input_resolution_y;
  common.output_resolution_x = params.output_resolution_x;
  common.output_resolution_y = params.output_resolution_y;
  common.input_bits = 8;
  common.max_line_width = handle.max_line_width;
  common.lines_per_band = params.lines_per_band;
  common.constant_minus_128 = -128;
  common.main_block = main_block;
  return common;
}

// work_blocks is the handle's whole work array, not just this component's slot.
HtComponentSetup ComponentSetup(const SetupContext& context, int component) {
  const HtCommonSetup& common = context.common;
  const HtComponentMode& mode = context.modes[component];
  HtComponentSetup setup{};
  setup.component = component;
  setup.component_count = common.component_count;
  setup.method_index = context.handle.entries[component].method_index;
  setup.input_resolution_x = common.input_resolution_x;
  setup.input_resolution_y = common.input_resolution_y;
  setup.output_resolution_x = common.output_resolution_x;
  setup.output_resolution_y = common.output_resolution_y;
  setup.output_bits = mode.output_bits;
  setup.levels = mode.levels;
  setup.mode_flags = mode.mode_flags;
  setup.max_line_width = common.max_line_width;
  setup.lines_per_band = common.lines_per_band;
  setup.main_block = common.main_block;
  setup.component_block = mode.component_block;
  setup.work_blocks = context.handle.work;
  return setup;
}

// Reads the component tables, maps every method code and fills the
// component entries.
int PrepareComponents(SetupContext& context, SetupTables& tables, const paramdb::DatabaseLocation& location) {
  // Stops at the first table that fails to load or method code that doesn't map, leaving earlier
  // entries filled. A table number of 0 leaves component_block null.
  for (int i = 0; i < kComponents; ++i) {
    const paramdb::ComponentEntry& entry = context.record.components[i];
    HtComponentMode& mode = context.modes[i];
    mode = {};
    mode.output_bits = entry.output_bits;
    mode.levels = entry.levels;
    mode.mode_flags = ModeFlags(context.params, entry);
    if (entry.table_number != 0) {
      auto block = LoadTableBlock(location, entry.table_number, RecordUse::kComponent);
      if (!block.ok()) return CodeOf(block.error());
      tables.components[i] = std::move(*block);
      mode.component_block = tables.components[i].data();
    }
    int index = MethodIndexOfCode(entry.method_code);
    if (index < 0) return index;
    // The entry's output_bits later decides whether RunMethodInits visits the component.
    context.handle.entries[i] = {index, entry.output_bits};
  }
  return HT2_SUCCESS;
}

// A line method's init. Any non-zero result switches the component off; a
// positive one is the size of a matrix to hand to the caller.
int SetUpLineMethod(SetupContext& context, int component, const HtMethod& method) {
  // Both hooks are required because release runs on the failure and export paths.
  if (method.init == nullptr || method.release == nullptr) return HT2_ERR_INVALID;
  if (context.common.main_block == nullptr) return HT2_ERR_NOMEM;
  HT2Handle& handle = context.handle;
  void** work = &handle.work[component];
  const HtComponentSetup setup = ComponentSetup(context, component);
  const int result = method.init(&setup, work);
  if (result == HT2_SUCCESS) return HT2_SUCCESS;

  // Any non-zero result clears the entry, so the component has 0 output bits from here on.
  handle.entries[component] = {};
  if (result < 0) {
    // The slot must not outlive its entry, or a later release would go to
    // another method.
    if (*work != nullptr) method.release(work);
    // HT2_PLANE_UNUSED is a negative result that still counts as success: the component just stays
    // off.
    return result == HT2_PLANE_UNUSED ? HT2_SUCCESS : result;
  }
  // A positive result is the matrix size in bytes. A locked block of that size receives the
  // matrix, and the work block is released whatever the outcome.
  int status = HT2_SUCCESS;
  if (method.export_matrix == nullptr) {
    status = HT2_ERR_INVALID;
  } else if ((handle.exported[component] = static_cast<uint8_t*>(AllocateLockedBlock(size_t(result)))) ==
             nullptr) {
    status = HT2_ERR_NOMEM;
  } else {
    status = method.export_matrix(handle.exported[component], work);
    context.exported = true;
  }
  if (*work != nullptr) method.release(work);
  return status;
}

int SetUpMultiComponentMethod(SetupContext& context, int component, const HtMethod& method) {
  // Multi-component methods are set up only through HT2InitComponent, which passes kStatePerPlane.
  // They get the common record and all modes instead of a per-component setup.
  if (context.state != kStatePerPlane) return HT2_ERR_PLANE_API_ONLY;
  if (method.component_init == nullptr) return HT2_ERR_INVALID;
  return method.component_init(component, &context.common, context.modes, &context.handle.work[component]);
}

int RunMethodInits(SetupContext& context) {
  const HtMethodTable& methods = *context.handle.methods;
  for (int i = 0; i < kComponents; ++i) {
    // Components whose entry has 0 output bits are skipped.
    if (context.handle.entries[i].output_bits == 0) continue;
    const HtMethod& method = methods.methods[context.handle.entries[i].method_index];
    int result;
    switch (method.kind) {
      case kLineMethod: result = SetUpLineMethod(context, i, method); break;
      case kMultiComponentMethod: result = SetUpMultiComponentMethod(context, i, method); break;
      default: result = HT2_ERR_INVALID;
    }
    // The first failure ends the loop, so later components are never initialised.
    if (result != HT2_SUCCESS) return result;
  }
  return HT2_SUCCESS;
}

int LargestOutputBits(const paramdb::PrintModeRecord& record) {
  int bits = 0;
  for (const auto& entry : record.components) bits = std::max<int>(bits, entry.output_bits);
  return bits;
}

int SetUpComponents(const JobParams* params_in, HT2Handle& handle, uint32_t state) {
  if (int status = CheckJobParams(params_in); status != HT2_SUCCESS) return status;
  const JobParams& params = *params_in;
  auto record = paramdb::ReadPrintModeRecord(params);
  if (!record.ok()) return CodeOf(record.error());
  // These two handle fields must be set before CommonSetup reads them below.
  handle.component_count = record->component_count;
  handle.max_line_width = params.max_line_width;

  const paramdb::DatabaseLocation location = paramdb::RecordDatabase(params, *record);
  SetupTables tables;
  auto main = LoadTableBlock(location, record->main_halftone_table, RecordUse::kMain);
  if (!main.ok()) return CodeOf(main.error());
  tables.main = std::move(*main);

  SetupContext context{params, handle, state, *record, CommonSetup(params, handle, tables.main.data()), {}};
  if (int status = PrepareComponents(context, tables, location); status != HT2_SUCCESS) return status;
  if (int status = RunMethodInits(context); status != HT2_SUCCESS) return status;

  // In caller-dithers mode the reported component count is 1.
  if (params.halftone_kind == kHalftoneKindCallerDithers) handle.component_count = 1;
  if (context.exported) return HT2_SUCCESS;
  // Without an export, the result packs the widest output bits with the component count. E.g. 4
  // bits and 4 components give 4 * 256 + 4 = 1028.
  return LargestOutputBits(*record) * 256 + handle.component_count;
}

}  // namespace

int SetUpHandle(const JobParams* params, HT2Handle* handle, uint32_t state, const HtMethodTable& methods) {
  if (!IsOpenHandle(handle)) return HT2_ERR_INVALID;
  // Components of any earlier set-up are released first, and the cached layout is reset, so a
  // reused handle starts over.
  ReleaseComponents(*handle);
  handle->methods = &methods;
  handle->state = state;
  handle->cached_layout = kNoCachedLayout;
  const int result = SetUpComponents(params, *handle, state);
  // Only a negative result releases the partly set-up components; success and the packed positive
  // answer keep them.
  if (result < 0) ReleaseComponents(*handle);
  return result;
}

}  // namespace trsm::htone

using namespace trsm::htone;

extern "C" LONG WINAPI HT2Init(const JobParams* params, HT2HANDLE handle) {
  // The result is narrowed to 16 bits here, while HT2InitComponent returns it whole.
  return static_cast<int16_t>(SetUpHandle(params, handle, kStateInit, kHtMethodTable));
}

extern "C" LONG WINAPI HT2InitComponent(const JobParams* params, HT2HANDLE handle) {
  return SetUpHandle(params, handle, kStatePerPlane, kHtMethodTable);
}
