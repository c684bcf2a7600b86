// Halftone records read from the parameter database file: opened, read and
// closed again for each record.
#pragma once

#include <htone/halftone_record.h>

#include <paramdb/database_file.h>

namespace trsm::htone {

// Record number 0 is kInvalid before the file is touched; a file that
// cannot be opened is kFile.
Result<FetchedRecord> FetchHalftoneRecord(const paramdb::DatabaseLocation& location, int64_t number);

// The record as a validated table block, converting a raw record by its use.
Result<ByteBuffer> LoadTableBlock(const paramdb::DatabaseLocation& location, int64_t number, RecordUse use);

}  // namespace trsm::htone
