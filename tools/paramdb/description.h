// The paramdb tool's model of a database: what a description file says and
// what a dump prints. Records keep their structure (print-mode tables,
// colour tables, extended profiles, table blocks, raw halftone words) where
// the bytes decode and encode back exactly, and raw bytes otherwise.
#pragma once

#include <htone/table_block.h>

#include <paramdb/colour_table.h>
#include <paramdb/container.h>
#include <paramdb/print_mode.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace trsm::paramdb_tool {

using Bytes = std::vector<uint8_t>;

// A description or file that cannot be turned into the other; the message
// names the place (line, or record kind, number and offset).
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PrintModeEntryDesc {
  std::optional<Bytes> raw;  // an entry that the fields cannot express
  uint32_t key = 0;
  paramdb::PrintModeRecord record;
};

struct PrintModeTableDesc {
  uint32_t format_word = 0;
  int32_t stride_words = 0;  // 0: the format's minimum
  std::vector<PrintModeEntryDesc> entries;
};

struct ColourTableDesc {
  paramdb::ColourTableHeader header;
  std::vector<paramdb::NodeList> lists;  // type 1: one; type 2: list_count
  int channels = 0;
  std::string model;          // a named colour model that fills the planes
  std::vector<Bytes> planes;  // or the planes themselves, n^3 bytes each
};

struct ExtendedProfileDesc {
  paramdb::ExtendedProfile profile;
};

struct RawWordsDesc {
  std::vector<uint16_t> words;
};

struct DataDesc {
  Bytes bytes;
};

using PayloadDesc =
    std::variant<DataDesc, PrintModeTableDesc, ColourTableDesc, ExtendedProfileDesc, htone::BlockSpec, RawWordsDesc>;

struct RecordDesc {
  paramdb::RecordKind kind = paramdb::RecordKind::kPrintMode;
  uint16_t number = 0;
  std::optional<uint32_t> at;  // explicit layout only
  PayloadDesc payload;
};

// Explicit layout: where the file's directories and loose bytes are.
struct DirectoryDesc {
  uint32_t at = 0;
  std::vector<paramdb::DirectoryEntry> entries;
};

struct FillDesc {
  uint32_t at = 0;
  Bytes bytes;
};

struct Description {
  paramdb::ContainerHeader header;
  bool explicit_layout = false;
  uint32_t size = 0;  // explicit layout: the file's length
  std::vector<DirectoryDesc> directories;
  std::vector<RecordDesc> records;
  std::vector<FillDesc> fills;
};

// Text to model; `source_name` prefixes error messages.
Description ParseDescription(const std::string& text, const std::string& source_name);

// Model to text, in the language ParseDescription reads.
std::string PrintDescription(const Description& description);

// Model to file bytes: the canonical layout, or the explicit one.
Bytes BuildDatabase(const Description& description);
Bytes EncodePayload(const RecordDesc& record);

// File bytes to model: canonical when building it back gives the same
// bytes, explicit otherwise, and one fill of the whole file as a last resort.
Description DumpDatabase(const Bytes& file);

// Every problem found in a file, one line each, naming the record kind,
// number and offset.
std::vector<std::string> CheckDatabase(const Bytes& file);

// The colour models that can fill a table: planes for `channels` outputs on
// the given nodes. Unknown names are a ToolError.
std::vector<Bytes> ModelPlanes(const std::string& model, int channels, const paramdb::NodeList& nodes);

// Array generators of the description language ("tone", "bayer", ...):
// `count` values from the arguments.
std::vector<int32_t> GenerateValues(const std::string& kind, const std::vector<double>& args, uint32_t count);

}  // namespace trsm::paramdb_tool
