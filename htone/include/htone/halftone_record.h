// Fetching halftone records ("KVHT", record kind 20) as table blocks: a
// record that starts with the table block magic is validated (and
// unscrambled); an older raw record is converted, as a main record (tone
// curves) or a component record, by where the print mode uses it.
#pragma once

#include <htone/table_block.h>

#include <paramdb/container.h>

namespace trsm::htone {

enum class RecordUse { kMain, kComponent };

struct FetchedRecord {
  ByteBuffer bytes;
  bool is_table_block = false;  // false: a raw record for the caller to convert
};

// Record number 0 names no record (kInvalid); a missing record or a failed
// read is kFile; a block that does not validate is kInvalid.
Result<FetchedRecord> ReadHalftoneRecord(paramdb::ByteSource& source, int64_t number);

// A validated table block from a fetched record, converting a raw one.
Result<ByteBuffer> TableBlockOf(FetchedRecord record, RecordUse use);

}  // namespace trsm::htone
