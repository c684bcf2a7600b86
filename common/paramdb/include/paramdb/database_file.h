// Opening the parameter database through the platform's file calls, and
// the record reads that colour matching and halftoning make. Each read opens
// the file, reads what it needs and closes it again.
#pragma once

#include <paramdb/byte_buffer.h>
#include <paramdb/colour_table.h>
#include <paramdb/container.h>
#include <paramdb/job_params.h>
#include <paramdb/print_mode.h>
#include <paramdb/result.h>

#include <platform/types.h>

#include <string>

namespace trsm::paramdb {

// The path buffer of the libraries: directory, backslash, name, terminator.
inline constexpr size_t kPathBufferBytes = 288;

// Where the database is: the job's directory (may be null) and a file name.
struct DatabaseLocation {
  const char* directory = nullptr;
  const char* name = "";
};

// The job's database: directory of member 150, name of member 28.
DatabaseLocation JobDatabase(const JobParams& params, char (&name)[kDatabaseNameBytes + 1]);
// The file that a print-mode record names, in the job's directory.
DatabaseLocation RecordDatabase(const JobParams& params, const PrintModeRecord& record);

// "directory\name", or the name alone without a directory; a path that does
// not fit the path buffer is a file error.
Result<std::string> DatabasePath(const DatabaseLocation& location);

// An open database file, read through SetFilePointer and ReadFile.
class DatabaseFile final : public ByteSource {
 public:
  static Result<DatabaseFile> Open(const DatabaseLocation& location);
  DatabaseFile(DatabaseFile&& other) noexcept;
  DatabaseFile& operator=(DatabaseFile&& other) noexcept;
  ~DatabaseFile() override;

  uint64_t size() const override { return size_; }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) override;

 private:
  DatabaseFile(HANDLE handle, uint64_t size) : handle_(handle), size_(size) {}
  HANDLE handle_;
  uint64_t size_;
};

// One record of the database; numbers outside 0..65535 name no record.
Result<ByteBuffer> ReadDatabaseRecord(const DatabaseLocation& location, RecordKind kind, int64_t number);

// The format number of the job's print-mode table (any value; unknown
// formats are for the caller to refuse).
Result<int32_t> ReadPrintModeFormat(const JobParams& params);

// The job's decoded print-mode record.
Result<PrintModeRecord> ReadPrintModeRecord(const JobParams& params);

// The extended profile for a matching method, from the record's file.
Result<ExtendedProfile> ReadExtendedProfile(const JobParams& params, const PrintModeRecord& record,
                                            int matching_method);

}  // namespace trsm::paramdb
