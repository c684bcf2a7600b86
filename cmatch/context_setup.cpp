// Building a colour context, in a fixed order: the context itself (handed to
// the caller at once, with the machine's device kind), the working settings,
// the database file, the ink curves, the key layout, the correction table
// and its input curve, the density curve, the ink table, the extended
// profile, and finally the ready flag. A failure while a table or the
// profile is prepared releases the whole context; failing to open the file
// leaves the incomplete context with the caller, who releases it with
// WC4Close.
#include "cmatch_internal.h"

#include <paramdb/container.h>
#include <paramdb/database_file.h>
#include <platform/memory.h>

#include <cstring>
#include <new>

namespace cmatch {
namespace {

using trsm::paramdb::ByteBuffer;
using trsm::paramdb::ColourTableHeader;
using trsm::paramdb::ColourTableHeaderType;
using trsm::paramdb::DatabaseFile;
using trsm::paramdb::NodeList;
using trsm::paramdb::RecordKind;

WC4Context* CreateContext() {
  void* memory = AllocateLockedBlock(sizeof(WC4Context));
  if (!memory) return nullptr;
  auto* ctx = new (memory) WC4Context();
  ctx->own_block = GlobalHandle(memory);
  ctx->device_kind = DeviceKindSetting();
  return ctx;
}

Result<ByteBuffer> ReadColourTable(DatabaseFile& file, int64_t number) {
  auto record_number = trsm::paramdb::RecordNumber(number);
  if (!record_number) return Error::kFile;
  return trsm::paramdb::ReadRecord(file, RecordKind::kColourTable, *record_number);
}

// Node list number of a type-2 correction table for a media class.
int NodeListForMediaClass(int media_class) {
  switch (media_class) {
    case 10: return 1;
    case 18: return 3;
    case 22: return 4;
    case 32: return 0;
    default: return 2;
  }
}

// The default node positions with the header's node count: only a count of
// 17 (or 0) makes a valid list of them.
NodeList DefaultPositions(const ColourTableHeader& header) {
  NodeList nodes = trsm::paramdb::DefaultNodes();
  if (header.node_count != 0) nodes.count = header.node_count;
  return nodes;
}

Result<NodeList> CorrectionNodes(const ColourTableHeader& header, std::span<const uint8_t> payload,
                                 const WorkingSetup& setup) {
  switch (header.type) {
    case ColourTableHeaderType::kNodes:
      if (setup.matching_method == 3) return DefaultPositions(header);
      return trsm::paramdb::NodeListOf(header, payload, 0);
    case ColourTableHeaderType::kNodeLists: {
      int list = setup.matching_method == 3 && !setup.extended_profile ? 0 : NodeListForMediaClass(setup.media_class);
      return trsm::paramdb::NodeListOf(header, payload, list);
    }
    default:
      return trsm::paramdb::DefaultNodes();
  }
}

// Slot 1: the RGB-to-RGB correction table, whose empty cache result is
// white (all ones).
Status PrepareCorrectionTable(WC4Context& ctx, DatabaseFile& file, WorkingSetup& setup) {
  ByteBuffer payload = PARAMDB_TRY(ReadColourTable(file, setup.correction_table));
  ColourTableHeader header = PARAMDB_TRY(trsm::paramdb::ParseColourTableHeader(payload.span()));
  NodeList nodes = PARAMDB_TRY(CorrectionNodes(header, payload.span(), setup));
  if (header.type == ColourTableHeaderType::kNodeLists || setup.matching_method == 3) setup.media_class = 14;
  std::memcpy(ctx.correction_input_curve, CorrectionInputRow(setup.media_class), kCurveSize);
  return PrepareColourTable(ctx.slots[kCorrectionSlot], header, payload.span(), nodes, 3, 0xFF);
}

// Slot 0: the ink table, with as many channels as the colour mode (four for
// RGB output); its empty cache result is no ink.
Status PrepareInkTable(WC4Context& ctx, DatabaseFile& file, const WorkingSetup& setup) {
  ByteBuffer payload = PARAMDB_TRY(ReadColourTable(file, setup.ink_table));
  ColourTableHeader header = PARAMDB_TRY(trsm::paramdb::ParseColourTableHeader(payload.span()));
  if (header.type == ColourTableHeaderType::kNodeLists) return Error::kFile;
  NodeList nodes = PARAMDB_TRY(trsm::paramdb::NodeListOf(header, payload.span(), 0));
  int channels = setup.colour_mode == 3 ? 4 : setup.colour_mode;
  return PrepareColourTable(ctx.slots[kInkSlot], header, payload.span(), nodes, channels, 0);
}

Status ReadExtendedProfile(DatabaseFile& file, WorkingSetup& setup) {
  int number = trsm::paramdb::ExtendedProfileNumber(setup.matching_method);
  ByteBuffer payload = PARAMDB_TRY(ReadColourTable(file, number));
  setup.profile = PARAMDB_TRY(trsm::paramdb::DecodeExtendedProfile(payload.span()));
  std::memcpy(setup.extended_profile_bytes, payload.data(), sizeof setup.extended_profile_bytes);
  return trsm::paramdb::Ok();
}

// Steps 7 to 9: the tables, the density curve and the profile.
Status PrepareTables(WC4Context& ctx, DatabaseFile& file, WorkingSetup& setup) {
  PARAMDB_CHECK(PrepareCorrectionTable(ctx, file, setup));
  ctx.colour_mode = static_cast<int16_t>(setup.colour_mode);
  BuildDensityCurve(ctx, setup);
  if (setup.colour_mode != 1) PARAMDB_CHECK(PrepareInkTable(ctx, file, setup));
  if (setup.extended_profile) PARAMDB_CHECK(ReadExtendedProfile(file, setup));
  return trsm::paramdb::Ok();
}

}  // namespace

LONG BuildContext(WC4Context** handle_out, const WorkingSetup& derived) {
  if (!handle_out) return WC4_ERR_INVALID;
  WC4Context* ctx = CreateContext();
  *handle_out = ctx;
  if (!ctx) return WC4_ERR_NOMEM;
  ctx->setup_mark = kSetupMark;
  WorkingSetup setup = derived;

  auto file = DatabaseFile::Open(trsm::paramdb::RecordDatabase(setup.params, setup.record));
  if (!file.ok()) return WC4_ERR_FILE;  // the incomplete context stays with the caller

  ctx->auxiliary.table = nullptr;
  ctx->ready = 0;
  BuildInkCurves(ctx->ink_curves, setup);
  ctx->key_layout = ctx->device_kind == 9 ? kKeyLayoutKind9 : kKeyLayoutDefault;

  if (!PrepareTables(*ctx, *file, setup).ok()) {
    // Whatever went wrong, the caller learns only that the context could
    // not be made; the file closes as it goes out of scope.
    ReleaseContext(ctx);
    *handle_out = nullptr;
    return WC4_ERR_NOMEM;
  }
  ctx->ready = 1;
  ctx->params = setup.params;
  ctx->setup = setup;
  return WC4_OK;
}

void ReleaseContext(WC4Context* ctx) {
  if (!ctx) return;
  ReleaseAuxiliaryTable(*ctx);
  for (TableSlot& slot : ctx->slots) ReleaseSlot(slot);
  ReleaseLockedBlock(ctx);
}

}  // namespace cmatch
