// Printing the model in the description language.
#include "description.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace trsm::paramdb_tool {
namespace {

using namespace paramdb;

// Always eight uppercase digits, e.g. 42 prints as 0x0000002A.
std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Hex data as quoted strings of at most 64 digits, one per line.
void PrintHex(std::ostream& out, const Bytes& bytes, const std::string& indent) {
  // Prints 32 bytes, which is 64 digits, per string, starting each further string on a new line
  // after indent; Hex joins adjacent strings when reading them back. Empty data prints as "",
  // which reads back as zero bytes.
  static const char kDigits[] = "0123456789abcdef";
  if (bytes.empty()) {
    out << "\"\"";
    return;
  }
  for (size_t at = 0; at < bytes.size(); at += 32) {
    if (at) out << "\n" << indent;
    out << '"';
    for (size_t i = at; i < std::min(bytes.size(), at + 32); ++i) out << kDigits[bytes[i] >> 4] << kDigits[bytes[i] & 15];
    out << '"';
  }
}

// Stops at the first zero byte, or after size bytes when the field has no terminator.
std::string Quoted(const char* text, size_t size) { return "\"" + std::string(text, strnlen(text, size)) + "\""; }

// Values in brackets, `per_line` to a line.
template <class Values>
void PrintList(std::ostream& out, const Values& values, size_t per_line, const std::string& indent) {
  out << "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i % per_line == 0 && values.size() > per_line) out << "\n" << indent << "  ";
    else if (i) out << " ";
    out << static_cast<int64_t>(values[i]);
  }
  if (values.size() > per_line) out << "\n" << indent;
  out << "]";
}

void PrintComponent(std::ostream& out, int index, const ComponentEntry& c) {
  out << "    component " << index << " method " << c.method_code << " bits " << int(c.output_bits) << " levels "
      << c.levels << " table " << c.table_number << " flags " << int(c.flag_field) << " arrange "
      << int(c.arrangement) << "\n";
}

// Unpacks the key into the mNN= form KeyFromMembers reads. m94 is bits 0-4, m14 bits 5-13 and m16
// bits 14-15. m104 starts at bit 16 and is 5 bits wide for format 2 and 8 otherwise; format 2 adds
// m106 at bits 21-22 and m108 at bits 23-24. For example, key 0x00010025 gives m104=1 m16=0 m14=1
// m94=5.
std::string KeyComment(uint32_t key, int32_t format) {
  std::ostringstream text;
  text << "m104=" << ((key >> 16) & (format == 2 ? 0x1F : 0xFF)) << " m16=" << ((key >> 14) & 3)
       << " m14=" << ((key >> 5) & 0x1FF) << " m94=" << (key & 0x1F);
  if (format == 2) text << " m106=" << ((key >> 21) & 3) << " m108=" << ((key >> 23) & 3);
  return text.str();
}

// Names the format and each set flag that is known, for the comment after the table's opening
// brace.
std::string FormatComment(uint32_t word) {
  std::ostringstream text;
  int32_t format = PrintModeFormat(word);
  uint32_t flags = PrintModeFlags(word);
  text << "format " << format;
  if (flags & kFlagBlackBalanceOff) text << ", black balance off";
  if (flags & kFlagExtendedProfile) text << ", extended profile";
  if (DensityCurveMode(flags)) text << ", density curve mode " << DensityCurveMode(flags);
  return text.str();
}

void PrintPrintModes(std::ostream& out, const PrintModeTableDesc& table) {
  int32_t format = PrintModeFormat(table.format_word);
  // The stride is printed as stored, so 0 stays 0 and still means the format's minimum when read
  // back.
  out << " word " << Hex32(table.format_word) << " stride " << table.stride_words << " {  # "
      << FormatComment(table.format_word) << "\n";
  for (const PrintModeEntryDesc& e : table.entries) {
    if (e.raw) {
      out << "  entry raw ";
      PrintHex(out, *e.raw, "    ");
      out << "\n";
      continue;
    }
    const PrintModeRecord& r = e.record;
    out << "  entry " << Hex32(e.key) << " {  # " << KeyComment(e.key, format) << "\n";
    out << "    correction " << r.correction_tables[0] << " " << r.correction_tables[1] << " "
        << r.correction_tables[2] << "\n";
    out << "    ink " << r.ink_table << "\n    halftone " << r.main_halftone_table << "\n";
    for (int i = 0; i < kComponentSlots; ++i) {
      const ComponentEntry& c = r.components[i];
      // Only slots with at least one non-zero field are printed.
      if (c.method_code || c.output_bits || c.levels || c.table_number || c.flag_field || c.arrangement)
        PrintComponent(out, i, c);
    }
    out << "    profile " << Quoted(r.first_profile_name, kProfileNameBytes) << " "
        << Quoted(r.second_profile_name, kProfileNameBytes) << "\n";
    out << "    search " << Hex32(r.first_search_value) << " " << Hex32(r.second_search_value) << "\n";
    out << "    tag " << Hex32(r.profile_tag) << "\n  }\n";
  }
  out << "}\n";
}

void PrintNodeList(std::ostream& out, const NodeList& list) {
  out << "[";
  for (int i = 0; i < list.count; ++i) out << (i ? " " : "") << int(list.positions[i]);
  out << "]";
}

void PrintColourTable(std::ostream& out, const ColourTableDesc& table) {
  const ColourTableHeader& h = table.header;
  out << " channels " << table.channels << " {\n  header ";
  switch (h.type) {
    case ColourTableHeaderType::kNone: out << "none"; break;
    case ColourTableHeaderType::kPlain: out << "0"; break;
    case ColourTableHeaderType::kNodes:
      out << "1 nodes ";
      if (h.node_count == 0) out << "default ";
      PrintNodeList(out, table.lists.front());
      break;
    case ColourTableHeaderType::kNodeLists:
      out << "2 unread " << int(h.unread_byte) << " lists";
      for (const NodeList& list : table.lists) {
        out << "\n    ";
        PrintNodeList(out, list);
      }
      break;
  }
  out << "\n";
  // A node count of 0 means the default grid, as in the writer.
  int n = h.node_count ? h.node_count : kDefaultNodeCount;
  for (int c = 0; c < table.channels; ++c) {
    // Each plane has n^2 lines of n values. Each line is one red and green node pair, with blue
    // running across it.
    out << "  plane  # channel " << c << ", one line per red and green node, blue across\n  ";
    PrintList(out, table.planes[c], size_t(n), "  ");
    out << "\n";
  }
  out << "}\n";
}

void PrintProfile(std::ostream& out, const ExtendedProfileDesc& d) {
  const ExtendedProfile& p = d.profile;
  out << " {\n  unread " << p.unread_word << "\n  names " << Quoted(p.names[0], 24) << " " << Quoted(p.names[1], 24)
      << " " << Quoted(p.names[2], 24) << "\n  search " << Hex32(p.first_search_value) << " "
      << Hex32(p.second_search_value) << "\n  tag " << Hex32(p.profile_tag) << "\n}\n";
}

void PrintBlock(std::ostream& out, const htone::BlockSpec& spec, const std::string& indent);

// Elements wider than 2 bytes print as hex data, and narrower ones as signed values 16 to a line.
// These are the two forms ArrayData reads back.
void PrintArray(std::ostream& out, const htone::EntrySpec& e, const std::string& indent) {
  htone::ArrayView view{e.type_word, e.data};
  out << indent << "array " << Hex32(e.type_word);
  if (view.element_size() > 2) {
    out << " data ";
    PrintHex(out, e.data, indent + "  ");
    out << "\n";
    return;
  }
  std::vector<int32_t> values(view.count());
  for (uint32_t i = 0; i < view.count(); ++i) values[i] = view.Signed(i);
  out << " ";
  PrintList(out, values, 16, indent);
  out << "\n";
}

// Prints a leading Name entry as the quoted string before the braces, and later Name entries as
// "name" lines. Invalid entries print nothing.
void PrintBlock(std::ostream& out, const htone::BlockSpec& spec, const std::string& indent) {
  size_t first = 0;
  out << "block ";
  if (!spec.entries.empty() && spec.entries[0].kind == htone::EntryKind::kName) {
    out << "\"" << spec.entries[0].name << "\" ";
    first = 1;
  }
  if (spec.scrambled) out << "scrambled ";
  out << "{\n";
  std::string inner = indent + "  ";
  for (size_t i = first; i < spec.entries.size(); ++i) {
    const htone::EntrySpec& e = spec.entries[i];
    switch (e.kind) {
      case htone::EntryKind::kName: out << inner << "name \"" << e.name << "\"\n"; break;
      case htone::EntryKind::kImmediate: out << inner << "value " << e.immediate << "\n"; break;
      case htone::EntryKind::kNested:
        out << inner;
        PrintBlock(out, *e.nested, inner);
        break;
      case htone::EntryKind::kArray: PrintArray(out, e, inner); break;
      case htone::EntryKind::kInvalid: break;
    }
  }
  out << indent << "}\n";
}

// The keyword follows the payload type, not record.kind. Only DataDesc keeps its numeric kind,
// through "record K N". The offset is written only when the record has one.
void PrintRecord(std::ostream& out, const RecordDesc& record) {
  std::string at = record.at ? " at " + std::to_string(*record.at) : "";
  std::visit(
      [&](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, DataDesc>) {
          out << "record " << static_cast<uint32_t>(record.kind) << " " << record.number << at << " data ";
          PrintHex(out, payload.bytes, "  ");
          out << "\n";
        } else if constexpr (std::is_same_v<T, PrintModeTableDesc>) {
          out << "printmodes " << record.number << at;
          PrintPrintModes(out, payload);
        } else if constexpr (std::is_same_v<T, ColourTableDesc>) {
          out << "colourtable " << record.number << at;
          PrintColourTable(out, payload);
        } else if constexpr (std::is_same_v<T, ExtendedProfileDesc>) {
          out << "profile " << record.number << at;
          PrintProfile(out, payload);
        } else if constexpr (std::is_same_v<T, htone::BlockSpec>) {
          out << "halftone " << record.number << at << " ";
          PrintBlock(out, payload, "");
        } else if constexpr (std::is_same_v<T, RawWordsDesc>) {
          out << "halftone " << record.number << at << " words ";
          PrintList(out, payload.words, 16, "");
          out << "\n";
        }
      },
      record.payload);
  out << "\n";
}

}  // namespace

// The signature and reserved bytes are printed only when they differ from a default
// ContainerHeader. Directories, fills and the file size are printed only for the explicit layout,
// because the canonical layout is rebuilt from the records. Each record is followed by a blank
// line.
std::string PrintDescription(const Description& d) {
  std::ostringstream out;
  ContainerHeader defaults;
  if (std::memcmp(d.header.signature, defaults.signature, 8) != 0) {
    out << "signature ";
    PrintHex(out, Bytes(d.header.signature, d.header.signature + 8), "");
    out << "\n";
  }
  if (std::memcmp(d.header.reserved, defaults.reserved, 4) != 0) {
    out << "reserved ";
    PrintHex(out, Bytes(d.header.reserved, d.header.reserved + 4), "");
    out << "\n";
  }
  if (d.explicit_layout) {
    out << "layout explicit size " << d.size << "\n";
    out << "header directories " << d.header.directory_offsets[0] << " " << d.header.directory_offsets[1] << " "
        << d.header.directory_offsets[2] << "\n";
    for (const DirectoryDesc& directory : d.directories) {
      out << "directory at " << directory.at << " {\n";
      for (const DirectoryEntry& e : directory.entries)
        out << "  " << e.kind << " " << e.number << " " << e.reserved << " " << e.offset << "\n";
      out << "}\n";
    }
    for (const FillDesc& fill : d.fills) {
      out << "fill at " << fill.at << " ";
      PrintHex(out, fill.bytes, "  ");
      out << "\n";
    }
  }
  out << "\n";
  for (const RecordDesc& record : d.records) PrintRecord(out, record);
  return out.str();
}

}  // namespace trsm::paramdb_tool
