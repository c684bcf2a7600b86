// paramdb check: every record validated by the readers of the libraries,
// and every reference of every print mode followed.
#include "description.h"

#include <htone/halftone_record.h>
#include <htone/named_tables.h>

#include <paramdb/byte_order.h>

#include <cstdio>
#include <map>

namespace trsm::paramdb_tool {
namespace {

using namespace paramdb;

// A record's payload, copied out of the file, kept with the file offset it was read from so that
// each problem can say where the record sits.
struct Located {
  uint32_t offset;
  Bytes payload;
};

// Run reads the directories of every kind before checking anything, because the print-mode checks
// look up colour tables and halftone records through Find in records_. Problems pile up as lines
// of text in problems_; an empty result means nothing was found wrong.
class Checker {
 public:
  // file_ is a reference, so the Bytes passed in must outlive the Checker; CheckDatabase keeps it
  // alive for the whole of Run.
  explicit Checker(const Bytes& file) : file_(file), source_(file) {}

  std::vector<std::string> Run() {
    // A file shorter than the header gives this single problem, and no directory offsets are read
    // from it.
    if (file_.size() < kHeaderBytes) {
      problems_.push_back("file: shorter than its 24-byte header");
      return problems_;
    }
    for (RecordKind kind : kRecordKinds) ReadDirectory(kind);
    // The three passes run in this order, and each walks its map in rising record number.
    for (auto& [number, record] : records_[DirectoryIndex(RecordKind::kColourTable)]) CheckColourRecord(number, record);
    for (auto& [number, record] : records_[DirectoryIndex(RecordKind::kHalftone)]) CheckHalftoneRecord(number, record);
    for (auto& [number, record] : records_[DirectoryIndex(RecordKind::kPrintMode)]) CheckPrintModes(number, record);
    return problems_;
  }

 private:
  static std::string Where(RecordKind kind, uint32_t number, uint32_t offset) {
    char text[80];
    std::snprintf(text, sizeof text, "kind %u number %u at offset 0x%X", static_cast<uint32_t>(kind), number, offset);
    return text;
  }

  void Problem(RecordKind kind, uint32_t number, uint32_t offset, const std::string& what) {
    problems_.push_back(Where(kind, number, offset) + ": " + what);
  }

  void ReadDirectory(RecordKind kind) {
    uint32_t at = *ReadDirectoryOffset(source_, kind);
    auto entries = ReadDirectoryAt(source_, at);
    // A directory that cannot be read is reported once and adds no records, so any print mode that
    // refers to its records later reports them as missing.
    if (!entries.ok()) {
      char text[96];
      std::snprintf(text, sizeof text, "directory of kind %u at offset 0x%X: count or entries past the end of the file",
                    static_cast<uint32_t>(kind), at);
      problems_.push_back(text);
      return;
    }
    for (const DirectoryEntry& e : *entries) {
      // Lookups go by the directory's own kind, so an entry carrying another kind could never be
      // found; it is reported and left out.
      if (e.kind != static_cast<uint32_t>(kind)) {
        Problem(kind, e.number, e.offset, "listed with kind " + std::to_string(e.kind) + ", so never found");
        continue;
      }
      auto payload = ReadRecordAt(source_, e.offset);
      if (!payload.ok()) {
        Problem(kind, e.number, e.offset, "record reaches past the end of the file");
        continue;
      }
      // try_emplace keeps the first entry for a number, so a later entry with the same number in
      // the same directory is dropped without a problem.
      records_[DirectoryIndex(kind)].try_emplace(e.number, Located{e.offset, Bytes(payload->data(),
                                                                                   payload->data() + payload->size())});
    }
  }

  // Print-mode fields hold wider signed numbers; any value RecordNumber turns down counts as a
  // missing record, like one that is not in the map.
  const Located* Find(RecordKind kind, int64_t number) {
    auto record_number = RecordNumber(number);
    if (!record_number) return nullptr;
    auto& records = records_[DirectoryIndex(kind)];
    auto found = records.find(*record_number);
    return found == records.end() ? nullptr : &found->second;
  }

  // ---- Colour tables ----

  void CheckColourRecord(uint16_t number, const Located& record) {
    auto fail = [&](const std::string& what) { Problem(RecordKind::kColourTable, number, record.offset, what); };
    // The three numbers starting at kExtendedProfileNumber hold extended profiles rather than grid
    // tables, so only the profile decoder checks them and the grid rules below are skipped.
    if (number >= kExtendedProfileNumber && number <= kExtendedProfileNumber + 2) {
      if (!DecodeExtendedProfile(record.payload).ok()) fail("extended profile shorter than 88 bytes or size word not 84");
      return;
    }
    auto header = ParseColourTableHeader(record.payload);
    if (!header.ok()) {
      // Error::kFile stands for an unknown header type; every other parse error is reported as a
      // header running past the payload or having over 64 nodes.
      fail(header.error() == Error::kFile ? "unknown colour table header type" : "header past the end or over 64 nodes");
      return;
    }
    // Only the node-lists type carries several lists; every other type is checked as the single
    // list at index 0.
    int lists = header->type == ColourTableHeaderType::kNodeLists ? header->list_count : 1;
    for (int i = 0; i < lists; ++i) {
      auto nodes = NodeListOf(*header, record.payload, i);
      if (!nodes.ok() || !CheckNodeList(*nodes).ok())
        fail("node list " + std::to_string(i) + " does not start at 0, rise and end at 255");
    }
    // A node_count of 0 means kDefaultNodeCount. The grid is everything after grid_offset and must
    // be 1 to 16 whole planes of n cubed bytes: with n = 17 a plane is 4913 bytes, so a 19652-byte
    // grid is 4 planes and 19653 bytes fails.
    size_t n = header->node_count ? header->node_count : kDefaultNodeCount;
    size_t grid = record.payload.size() - header->grid_offset, plane = n * n * n;
    if (grid == 0 || grid % plane || grid / plane > 16)
      fail("grid of " + std::to_string(grid) + " bytes is not 1 to 16 planes of " + std::to_string(plane));
  }

  // ---- Halftone records ----

  void CheckNamedTable(uint16_t number, uint32_t offset, htone::TableBlockView block) {
    // fail takes a const char*; the temporary string built for it at the last step lives until the
    // end of that call, so its c_str stays valid inside Problem.
    auto fail = [&](const char* what) { Problem(RecordKind::kHalftone, number, offset, what); };
    std::string_view name = block.name();
    bool ok = true;
    if (name == "HTTCS000") {
      // Immediate 1 gives the number of tone curves, held as nested HTTRC000 blocks from entry 2
      // on. Because ok is tested first, *count is never read when the immediate is missing, and
      // the loop stops at the first curve that fails.
      auto count = block.ImmediateAt(1);
      ok = count.ok() && *count >= 0;
      for (int32_t i = 0; ok && i < *count; ++i) ok = block.NestedAt(2 + i, "HTTRC000").ok() &&
                                                       htone::ReadToneCurve(*block.NestedAt(2 + i)).ok();
    } else if (name == "HTDTM000") {
      ok = htone::ReadDitherMatrix(block).ok();
    } else if (name == "HTMDTBL000") {
      ok = htone::ReadModulationTables(block).ok();
    } else if (name == "HTEDCOFTBL000") {
      ok = htone::ReadCoefficientTables(block).ok();
    } else if (name == "HTEDSEPTBL000" || name == "HTEDSEPTBL001") {
      ok = htone::ReadSeparationTables(block).ok();
    } else {
      // Returning here keeps an unknown block from also drawing the generic shape-rules problem.
      fail("table block of unknown name");
      return;
    }
    if (!ok) fail(("table " + std::string(name) + " breaks its shape or value rules").c_str());
  }

  void CheckHalftoneRecord(uint16_t number, const Located& record) {
    // Records without the magic are raw; they are only checked when a print mode refers to them,
    // through HalftoneBlock.
    if (!htone::StartsWithMagic(record.payload)) return;  // raw records are checked where they are used
    // ValidateTableBlock is given a mutable copy, so the payload stored in records_ stays exactly
    // as read.
    Bytes copy = record.payload;
    if (!htone::ValidateTableBlock(copy).ok()) {
      Problem(RecordKind::kHalftone, number, record.offset, "table block does not validate");
      return;
    }
    CheckNamedTable(number, record.offset, htone::TableBlockView(copy));
  }

  // The record as the halftoning library would get it, or a problem.
  std::optional<ByteBuffer> HalftoneBlock(int64_t number, htone::RecordUse use, const std::string& user) {
    const Located* record = Find(RecordKind::kHalftone, number);
    if (!record) {
      problems_.push_back(user + ": halftone record " + std::to_string(number) + " is missing");
      return std::nullopt;
    }
    htone::FetchedRecord fetched{*ByteBuffer::CopyOf(record->payload), htone::StartsWithMagic(record->payload)};
    // A table block that fails validation gives no new problem here, since CheckHalftoneRecord has
    // already reported that same failure for the record.
    if (fetched.is_table_block && !htone::ValidateTableBlock(fetched.bytes.span()).ok()) return std::nullopt;
    // Raw records are turned into a table block according to use, main or component; a failure is
    // reported under the user's label.
    auto block = htone::TableBlockOf(std::move(fetched), use);
    if (!block.ok()) {
      problems_.push_back(user + ": raw halftone record " + std::to_string(number) + " does not convert");
      return std::nullopt;
    }
    return std::move(*block);
  }

  // ---- Print modes ----

  static int MethodIndex(uint16_t code) {
    // Codes 300 to 306 map straight to methods 0 to 6 (303 gives 3, 307 gives -1); older codes map
    // through the switch, 1 giving 2 and 2 giving 1; anything else gives -1.
    if (code >= 300) return code - 300 < 7 ? code - 300 : -1;
    switch (code) {
      case 0: case 256: return 0;
      case 1: return 2;
      case 2: return 1;
      case 3: return 3;
      case 5: return 4;
      case 7: return 5;
      default: return -1;
    }
  }

  void CheckComponent(const std::string& user, int i, const ComponentEntry& c, htone::TableBlockView main) {
    std::string who = user + " component " + std::to_string(i);
    int method = MethodIndex(c.method_code);
    // An unmatched code is reported but the checks go on; with method -1 no table is needed and
    // any component table is accepted, so only the tone-curve check still applies.
    if (method < 0) problems_.push_back(who + ": method code " + std::to_string(c.method_code) + " has no method");
    if (c.output_bits != 1 && c.output_bits != 2 && c.output_bits != 4 && c.output_bits != 8)
      problems_.push_back(who + ": " + std::to_string(c.output_bits) + " output bits");
    else if (c.levels < 2 || c.levels > (1u << c.output_bits))
      problems_.push_back(who + ": " + std::to_string(c.levels) + " levels for " + std::to_string(c.output_bits) +
                          " bits");
    // Method 6 components need no tone curve from the main table; every other component i must
    // find curve i in it.
    if (method != 6 && !htone::FindToneCurve(main, i).ok())
      problems_.push_back(who + ": the main halftone table has no tone curve for it");
    bool needs_table = method == 4 || method == 5 || method == 6;
    // A table_number of 0 means the component has no table, which methods 4, 5 and 6 do not allow.
    if (c.table_number == 0) {
      if (needs_table) problems_.push_back(who + ": its method needs a component table");
      return;
    }
    auto block = HalftoneBlock(c.table_number, htone::RecordUse::kComponent, who);
    if (!block) return;
    htone::TableBlockView view(block->span());
    // Methods 0 and 1 need a dither matrix, 4 modulation tables, 5 coefficient tables and 6
    // separation tables; methods 2 and 3 accept whatever block the record holds.
    bool fits = method == 0 || method == 1 ? htone::ReadDitherMatrix(view).ok()
                : method == 4             ? htone::ReadModulationTables(view).ok()
                : method == 5             ? htone::ReadCoefficientTables(view).ok()
                : method == 6             ? htone::ReadSeparationTables(view).ok()
                                          : true;
    if (!fits) problems_.push_back(who + ": component table " + std::to_string(c.table_number) + " does not suit method " +
                                   std::to_string(method));
  }

  void CheckReferences(const std::string& user, const PrintModeRecord& r) {
    for (int32_t number : r.correction_tables)
      if (!Find(RecordKind::kColourTable, number))
        problems_.push_back(user + ": correction table " + std::to_string(number) + " is missing");
    // The ink table is only required when the mode does not have exactly one component.
    if (r.component_count != 1 && !Find(RecordKind::kColourTable, r.ink_table))
      problems_.push_back(user + ": ink table " + std::to_string(r.ink_table) + " is missing");
    if (r.flags & kFlagExtendedProfile)
      for (int number = kExtendedProfileNumber; number <= kExtendedProfileNumber + 2; ++number)
        if (!Find(RecordKind::kColourTable, number))
          problems_.push_back(user + ": extended profile " + std::to_string(number) + " is missing");
    // Without a usable main table the components are not checked, since each one looks up its tone
    // curve in that table.
    auto main = HalftoneBlock(r.main_halftone_table, htone::RecordUse::kMain, user + " main halftone table");
    if (!main) return;
    // Slots with 0 output bits are unused and skipped.
    for (int i = 0; i < kComponentSlots; ++i)
      if (r.components[i].output_bits) CheckComponent(user, i, r.components[i], htone::TableBlockView(main->span()));
  }

  void CheckPrintModes(uint16_t number, const Located& record) {
    auto fail = [&](const std::string& what) { Problem(RecordKind::kPrintMode, number, record.offset, what); };
    auto table = ParsePrintModeTable(record.payload);
    if (!table.ok()) return fail("shorter than its 12-byte header");
    if (!CheckPrintModeTable(*table).ok())
      return fail("unknown format, negative count, short stride or entries past the end");
    // keys maps each entry key to the first entry index that has it; a later entry with the same
    // key is reported as never selected, yet its references are still followed.
    std::map<uint32_t, int32_t> keys;
    for (int32_t i = 0; i < table->entry_count; ++i) {
      uint32_t key = PrintModeEntryKey(*table, i);
      char user[96];
      std::snprintf(user, sizeof user, "%s entry %d (key 0x%08X)",
                    Where(RecordKind::kPrintMode, number, record.offset).c_str(), i, key);
      if (!keys.try_emplace(key, i).second)
        problems_.push_back(std::string(user) + ": never selected, entry " + std::to_string(keys[key]) +
                            " has the same key");
      CheckReferences(user, DecodePrintModeEntry(*table, PrintModeEntry(*table, i)));
    }
  }

  const Bytes& file_;
  MemorySource source_;
  // One map per record kind, indexed by DirectoryIndex and keyed by record number.
  std::map<uint16_t, Located> records_[3];
  std::vector<std::string> problems_;
};

}  // namespace

// Each call builds a fresh Checker, so no problems carry over between files.
std::vector<std::string> CheckDatabase(const Bytes& file) { return Checker(file).Run(); }

}  // namespace trsm::paramdb_tool
