// Halftone records from the database file through the platform.
#include <htone/halftone_record_file.h>

namespace trsm::htone {

// Zero is refused before the database file is opened. A failure to open returns that error.
Result<FetchedRecord> FetchHalftoneRecord(const paramdb::DatabaseLocation& location, int64_t number) {
  if (number == 0) return Error::kInvalid;
  paramdb::DatabaseFile file = PARAMDB_TRY(paramdb::DatabaseFile::Open(location));
  return ReadHalftoneRecord(file, number);
}

// Errors from the fetch or from the conversion are returned as they are.
Result<ByteBuffer> LoadTableBlock(const paramdb::DatabaseLocation& location, int64_t number, RecordUse use) {
  FetchedRecord record = PARAMDB_TRY(FetchHalftoneRecord(location, number));
  return TableBlockOf(std::move(record), use);
}

}  // namespace trsm::htone
