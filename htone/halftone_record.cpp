// Halftone records from a byte source: validation or conversion.
#include <htone/halftone_record.h>
#include <htone/raw_records.h>

namespace trsm::htone {

// Number 0 is refused as invalid, and a number that RecordNumber cannot convert is a file error. A
// record that starts with the magic is checked as a table block here. Any other record is returned
// unchecked, left for TableBlockOf to convert.
Result<FetchedRecord> ReadHalftoneRecord(paramdb::ByteSource& source, int64_t number) {
  if (number == 0) return Error::kInvalid;
  auto record_number = paramdb::RecordNumber(number);
  if (!record_number) return Error::kFile;
  FetchedRecord record;
  record.bytes = PARAMDB_TRY(paramdb::ReadRecord(source, paramdb::RecordKind::kHalftone, *record_number));
  record.is_table_block = StartsWithMagic(record.bytes.span());
  if (record.is_table_block) PARAMDB_CHECK(ValidateTableBlock(record.bytes.span()));
  return record;
}

// A validated table block is moved out unchanged. Other bytes are converted as a main or a
// component record, as `use` says.
Result<ByteBuffer> TableBlockOf(FetchedRecord record, RecordUse use) {
  if (record.is_table_block) return std::move(record.bytes);
  return use == RecordUse::kMain ? ConvertMainRecord(record.bytes.span())
                                 : ConvertComponentRecord(record.bytes.span());
}

}  // namespace trsm::htone
