// Fuzz target for the parameter database reader: record look-up, print-mode
// selection and decoding, colour table headers and node lists, extended
// profiles, and halftone table blocks (validation, unscrambling, raw-record
// conversion, every named table).
//
// Input: 8 bytes of job parameters (table, quality, media, halftone kind,
// mode switch, format-2 members, matching method, media class), then the
// database file. The rest of the input is also tried as a table block and
// as raw halftone records on its own.
//
// Built with TRSM_LIBFUZZER (clang, -fsanitize=fuzzer) it is a libFuzzer
// target; otherwise main() replays the files and folders it is given, so
// the committed corpus runs with the ordinary tests.
#include <htone/halftone_record.h>
#include <htone/named_tables.h>
#include <htone/raw_records.h>

#include <paramdb/colour_table.h>
#include <paramdb/container.h>
#include <paramdb/print_mode.h>

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

using namespace trsm;
using paramdb::RecordKind;

constexpr size_t kJobBytes = 8;

// A result the reader promises can never happen, however bad the input.
void Require(bool condition) {
  if (!condition) __builtin_trap();
}

JobParams JobFrom(const uint8_t* bytes) {
  JobParams params{};
  params.print_mode_table = bytes[0] % 4;
  params.key_94 = bytes[1];
  params.key_104 = bytes[2];
  params.halftone_kind = bytes[3] == 0xFF ? 256 : bytes[3] % 4;
  params.mode_switch = bytes[4];
  params.key_106 = bytes[5] & 3;
  params.key_108 = bytes[5] >> 2;
  params.matching_method = bytes[6] % 4;
  params.media_class = bytes[7];
  return params;
}

void ReadAllNamedTables(htone::TableBlockView block, int component) {
  paramdb::ignore_failure(htone::FindToneCurve(block, component));
  paramdb::ignore_failure(htone::ReadToneCurveSet(block));
  auto matrix = htone::ReadDitherMatrix(block);
  if (matrix.ok())
    for (int p = 0; p < matrix->planes; ++p) Require(matrix->Plane(p).count() == uint32_t(matrix->width * matrix->height));
  paramdb::ignore_failure(htone::ReadModulationTables(block));
  paramdb::ignore_failure(htone::ReadCoefficientTables(block));
  paramdb::ignore_failure(htone::ReadSeparationTables(block));
}

// A converted raw record is built by the library itself and must validate.
void ConvertRaw(std::span<const uint8_t> raw) {
  for (bool main : {true, false}) {
    auto converted = main ? htone::ConvertMainRecord(raw) : htone::ConvertComponentRecord(raw);
    if (!converted.ok()) continue;
    Require(htone::ValidateTableBlock(converted->span()).ok());
    ReadAllNamedTables(htone::TableBlockView(converted->span()), 0);
  }
}

void ReadHalftone(paramdb::ByteSource& source, int64_t number, htone::RecordUse use, int component) {
  auto record = htone::ReadHalftoneRecord(source, number);
  if (!record.ok()) return;
  if (!record->is_table_block) ConvertRaw(record->bytes.span());
  auto block = htone::TableBlockOf(std::move(*record), use);
  if (block.ok()) ReadAllNamedTables(htone::TableBlockView(block->span()), component);
}

void ReadColourTable(paramdb::ByteSource& source, int64_t number, int channels, int list) {
  auto record_number = paramdb::RecordNumber(number);
  if (!record_number) return;
  auto payload = paramdb::ReadRecord(source, RecordKind::kColourTable, *record_number);
  if (!payload.ok()) return;
  auto header = paramdb::ParseColourTableHeader(payload->span());
  if (!header.ok()) return;
  auto nodes = paramdb::NodeListOf(*header, payload->span(), list);
  if (!nodes.ok() || !paramdb::CheckNodeList(*nodes).ok()) return;
  auto grid = paramdb::GridOf(*header, payload->span(), nodes->count, channels);
  if (grid.ok()) Require(grid->size() == size_t(nodes->count) * nodes->count * nodes->count * size_t(channels));
}

void ReadPrintMode(paramdb::ByteSource& source, const JobParams& params) {
  auto payload = paramdb::ReadRecord(source, RecordKind::kPrintMode, paramdb::PrintModeTableNumber(params));
  if (!payload.ok()) return;
  auto mode = paramdb::SelectPrintMode(payload->span(), params);
  if (!mode.ok()) return;
  Require(mode->component_count >= 0 && mode->component_count <= paramdb::kComponentSlots);
  int method = params.matching_method;
  ReadColourTable(source, paramdb::CorrectionTableFor(*mode, method), 3, params.media_class % 5);
  ReadColourTable(source, mode->ink_table, mode->component_count == 3 ? 4 : mode->component_count, 0);
  if (mode->flags & paramdb::kFlagExtendedProfile) {
    auto profile = paramdb::ReadRecord(source, RecordKind::kColourTable,
                                       uint16_t(paramdb::ExtendedProfileNumber(method)));
    if (profile.ok()) paramdb::ignore_failure(paramdb::DecodeExtendedProfile(profile->span()));
  }
  ReadHalftone(source, mode->main_halftone_table, htone::RecordUse::kMain, 0);
  for (int i = 0; i < paramdb::kComponentSlots; ++i)
    if (mode->components[i].table_number)
      ReadHalftone(source, mode->components[i].table_number, htone::RecordUse::kComponent, i);
}

// Every record the directories list, a bounded number of them.
void ReadListedRecords(paramdb::ByteSource& source) {
  constexpr int kMaxRecords = 32;
  int read = 0;
  for (RecordKind kind : paramdb::kRecordKinds) {
    auto at = paramdb::ReadDirectoryOffset(source, kind);
    if (!at.ok()) return;
    auto entries = paramdb::ReadDirectoryAt(source, *at);
    if (!entries.ok()) continue;
    for (const paramdb::DirectoryEntry& entry : *entries) {
      if (read++ == kMaxRecords) return;
      if (kind == RecordKind::kHalftone) ReadHalftone(source, entry.number, htone::RecordUse::kComponent, 3);
      if (kind == RecordKind::kColourTable) ReadColourTable(source, entry.number, 3, 0);
    }
  }
}

void ReadAsBlock(std::span<const uint8_t> bytes) {
  auto copy = paramdb::ByteBuffer::CopyOf(bytes);
  if (!copy.ok()) return;
  if (htone::ValidateTableBlock(copy->span()).ok()) ReadAllNamedTables(htone::TableBlockView(copy->span()), 1);
  ConvertRaw(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kJobBytes) return 0;
  JobParams params = JobFrom(data);
  std::span<const uint8_t> file(data + kJobBytes, size - kJobBytes);
  paramdb::MemorySource source(file);
  ReadPrintMode(source, params);
  ReadListedRecords(source);
  ReadAsBlock(file);
  return 0;
}
