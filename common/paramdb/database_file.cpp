// The database file behind CreateFileA, SetFilePointer and ReadFile.
#include <paramdb/database_file.h>

#include <platform/error.h>
#include <platform/file.h>

#include <cstring>
#include <utility>

namespace trsm::paramdb {

// The name is copied into the caller's buffer, and the location points into it, so the buffer must
// outlive any use of the location.
DatabaseLocation JobDatabase(const JobParams& params, char (&name)[kDatabaseNameBytes + 1]) {
  CopyDatabaseName(params, name);
  return {DatabaseDirectory(params), name};
}

// The location points at the record's database_name, so the record must outlive it.
DatabaseLocation RecordDatabase(const JobParams& params, const PrintModeRecord& record) {
  return {DatabaseDirectory(params), record.database_name};
}

// The directory is read up to kPathBufferBytes, then a backslash and the name are appended; a null
// name counts as empty. The path plus its terminator must fit kPathBufferBytes, or the result is
// kFile.
Result<std::string> DatabasePath(const DatabaseLocation& location) {
  std::string path;
  if (location.directory) {
    path.assign(location.directory, strnlen(location.directory, kPathBufferBytes));
    path += '\\';
  }
  path += location.name ? location.name : "";
  if (path.size() + 1 > kPathBufferBytes) return Error::kFile;
  return path;
}

// Opens read-only, sharing reads, and only if the file exists. The handle is closed on every
// failure after it opens.
Result<DatabaseFile> DatabaseFile::Open(const DatabaseLocation& location) {
  std::string path = PARAMDB_TRY(DatabasePath(location));
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Error::kFile;
  DWORD high = 0;
  DWORD low = GetFileSize(handle, &high);
  // INVALID_FILE_SIZE can also be a real low part, so it counts as an error only when GetLastError
  // reports one.
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    CloseHandle(handle);
    return Error::kFile;
  }
  return DatabaseFile(handle, (uint64_t{high} << 32) | low);
}

// The source is left holding INVALID_HANDLE_VALUE, so its destructor does not close the moved
// handle.
DatabaseFile::DatabaseFile(DatabaseFile&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)), size_(other.size_) {}

DatabaseFile& DatabaseFile::operator=(DatabaseFile&& other) noexcept {
  // After the swap, the old handle belongs to `other` and is closed when `other` is destroyed.
  std::swap(handle_, other.handle_);
  std::swap(size_, other.size_);
  return *this;
}

DatabaseFile::~DatabaseFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

bool DatabaseFile::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  // Offsets in the file are 32-bit; the platform seeks with a signed 32-bit
  // low part plus a high part.
  LONG high = static_cast<LONG>(offset >> 32);
  DWORD moved = SetFilePointer(handle_, static_cast<LONG>(static_cast<uint32_t>(offset)), &high, FILE_BEGIN);
  if (moved == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return false;
  // ReadFile takes a DWORD count, so larger requests are refused.
  if (out.size() > UINT32_MAX) return false;
  DWORD read = 0;
  if (!ReadFile(handle_, out.data(), static_cast<DWORD>(out.size()), &read, nullptr)) return false;
  // A short read counts as failure.
  return read == out.size();
}

// Numbers outside 0 to 65535 fail with kFile before the file is opened. The file closes when
// `file` goes out of scope.
Result<ByteBuffer> ReadDatabaseRecord(const DatabaseLocation& location, RecordKind kind, int64_t number) {
  auto record_number = RecordNumber(number);
  if (!record_number) return Error::kFile;
  DatabaseFile file = PARAMDB_TRY(DatabaseFile::Open(location));
  return ReadRecord(file, kind, *record_number);
}

namespace {

Result<ByteBuffer> ReadPrintModeTable(const JobParams& params) {
  // The name buffer only needs to live through this call, because the location built from it is
  // used and dropped here.
  char name[kDatabaseNameBytes + 1];
  return ReadDatabaseRecord(JobDatabase(params, name), RecordKind::kPrintMode, PrintModeTableNumber(params));
}

}  // namespace

Result<int32_t> ReadPrintModeFormat(const JobParams& params) {
  ByteBuffer payload = PARAMDB_TRY(ReadPrintModeTable(params));
  PrintModeTable table = PARAMDB_TRY(ParsePrintModeTable(payload.span()));
  return PrintModeFormat(table.format_word);
}

Result<PrintModeRecord> ReadPrintModeRecord(const JobParams& params) {
  ByteBuffer payload = PARAMDB_TRY(ReadPrintModeTable(params));
  return SelectPrintMode(payload.span(), params);
}

// The record names the database, and the matching method picks which profile record is read from
// its colour-table directory.
Result<ExtendedProfile> ReadExtendedProfile(const JobParams& params, const PrintModeRecord& record,
                                            int matching_method) {
  ByteBuffer payload = PARAMDB_TRY(ReadDatabaseRecord(RecordDatabase(params, record), RecordKind::kColourTable,
                                                      ExtendedProfileNumber(matching_method)));
  return DecodeExtendedProfile(payload.span());
}

}  // namespace trsm::paramdb
