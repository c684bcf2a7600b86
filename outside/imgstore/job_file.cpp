// Job files: pages are appended after the last stored page, and a page is
// stored once its header is written and the job header counts it, in that
// order. Whatever lies past the counted pages (a page whose writer stopped)
// is ignored and overwritten by the next page.
#include "job_file.h"

#include <platform/error.h>
#include <platform/file.h>

#include <cstring>

namespace imgstore {
namespace {

// Checksums are verified through a buffer of this fixed size, so a large page never needs all of
// its data in memory at once.
constexpr DWORD kVerifyChunkBytes = 64 * 1024;

// Offsets are unsigned 32-bit; the high word keeps the low one from reading
// as negative.
DWORD Seek(HANDLE file, uint32_t offset) {
  // A high word of 0 makes SetFilePointer read the offset as unsigned; offset 0xFFFFFFFF returns
  // INVALID_SET_FILE_POINTER as a valid position, so only a nonzero last error counts as failure.
  LONG high = 0;
  if (SetFilePointer(file, static_cast<LONG>(offset), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != ERROR_SUCCESS)
    return GetLastError();
  return ERROR_SUCCESS;
}

// Reads or writes exactly `length` bytes at `offset`.
DWORD ReadAt(HANDLE file, uint32_t offset, void* buffer, DWORD length) {
  if (DWORD result = Seek(file, offset); result != ERROR_SUCCESS) return result;
  DWORD done = 0;
  if (!ReadFile(file, buffer, length, &done, nullptr)) return GetLastError();
  // A file that ends before `length` bytes is treated as a malformed job and reports
  // ERROR_BAD_FORMAT.
  return done == length ? ERROR_SUCCESS : ERROR_BAD_FORMAT;
}

DWORD WriteAt(HANDLE file, uint32_t offset, const void* data, DWORD length, DWORD* written = nullptr) {
  // *written is cleared first, so it reads 0 even when the seek fails.
  if (written) *written = 0;
  if (DWORD result = Seek(file, offset); result != ERROR_SUCCESS) return result;
  DWORD done = 0;
  BOOL ok = WriteFile(file, data, length, &done, nullptr);
  if (written) *written = done;
  if (!ok) return GetLastError();
  // A partial write reports ERROR_WRITE_FAULT, while *written still tells how many bytes landed.
  return done == length ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

bool IsJobHeader(HANDLE file) {
  uint8_t bytes[kJobHeaderBytes];
  return ReadAt(file, 0, bytes, sizeof bytes) == ERROR_SUCCESS && DecodeJobHeader(bytes).has_value();
}

// Offsets stay within 32 bits, as the file's own fields are.
bool FitsAfter(uint64_t offset, uint64_t more) { return offset + more <= 0xFFFFFFFFu; }

}  // namespace

FileHandle::~FileHandle() {
  if (valid()) CloseHandle(handle_);
}

// A null handle (default or moved-from) and INVALID_HANDLE_VALUE (a failed CreateFileA) both count
// as no file.
bool FileHandle::valid() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }

DWORD JobFile::Create(LPCSTR name) {
  if (!name || !*name) return ERROR_INVALID_PARAMETER;
  DWORD result;
  {
    // CREATE_NEW fails on an existing file, so GetLastError then gives ERROR_FILE_EXISTS and the
    // existing job is left untouched.
    FileHandle file(CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return GetLastError();
    uint8_t bytes[kJobHeaderBytes];
    // A default header holds 0 pages, no flags and an empty description, so a new job is exactly
    // kJobHeaderBytes (272) long.
    EncodeJobHeader(JobHeader{}, bytes);
    // The inner scope closes the handle before DeleteFileA runs on a failed write.
    result = WriteAt(file.get(), 0, bytes, sizeof bytes);
  }
  // A job that could not be written whole is not left behind.
  if (result != ERROR_SUCCESS) DeleteFileA(name);
  return result;
}

DWORD JobFile::Delete(LPCSTR name) {
  if (!name || !*name) return ERROR_INVALID_PARAMETER;
  {
    FileHandle file(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return GetLastError();
    // A file that is not a job is refused and kept, and the scope closes the read handle before
    // the delete.
    if (!IsJobHeader(file.get())) return ERROR_BAD_FORMAT;
  }
  return DeleteFileA(name) ? ERROR_SUCCESS : GetLastError();
}

DWORD JobFile::Open(LPCSTR name, DWORD mode, std::unique_ptr<JobFile>& job) {
  if (!name || !*name || (mode != IMJOB_MODE_READ && mode != IMJOB_MODE_WRITE)) return ERROR_INVALID_PARAMETER;
  // One writer at a time: a writer shares reading only, so a second writer is
  // refused while readers (who share writing) may still come and go; pages are
  // committed in an order that keeps a concurrent reader consistent.
  const bool writing = mode == IMJOB_MODE_WRITE;
  DWORD access = writing ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  DWORD share = writing ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  FileHandle file(CreateFileA(name, access, share, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.valid()) return GetLastError();
  // The constructor is private, so `new` is used here instead of make_unique.
  std::unique_ptr<JobFile> opened(new JobFile(std::move(file), mode));
  DWORD result = opened->LoadDirectory();
  // On failure `job` is left as it was, and the file closes when `opened` goes out of scope.
  if (result == ERROR_SUCCESS) job = std::move(opened);
  return result;
}

// Reads the job header and walks the counted pages, checking that each one
// lies wholly inside the file.
DWORD JobFile::LoadDirectory() {
  DWORD size_high = 0;
  DWORD size = GetFileSize(file_.get(), &size_high);
  if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return GetLastError();
  // Files of 4 GiB or more, and files shorter than a job header, are rejected.
  if (size_high != 0 || size < kJobHeaderBytes) return ERROR_BAD_FORMAT;

  uint8_t job_bytes[kJobHeaderBytes];
  if (DWORD result = ReadAt(file_.get(), 0, job_bytes, sizeof job_bytes); result != ERROR_SUCCESS) return result;
  auto header = DecodeJobHeader(job_bytes);
  // Every counted page needs at least a 40-byte header, so for example a 352-byte file allows at
  // most (352-272)/40 = 2 pages; this also caps the reserve below.
  if (!header || header->page_count > (size - kJobHeaderBytes) / kPageHeaderBytes) return ERROR_BAD_FORMAT;
  header_ = *header;

  uint64_t offset = kJobHeaderBytes;
  pages_.reserve(header_.page_count);
  for (uint32_t number = 1; number <= header_.page_count; ++number) {
    uint8_t page_bytes[kPageHeaderBytes];
    // offset is 64-bit, so adding a page's data_bytes cannot wrap past the file size check.
    if (offset + kPageHeaderBytes > size) return ERROR_BAD_FORMAT;
    if (DWORD result = ReadAt(file_.get(), static_cast<uint32_t>(offset), page_bytes, sizeof page_bytes);
        result != ERROR_SUCCESS)
      return result;
    auto page = DecodePageHeader(page_bytes);
    // Page numbers must run 1, 2, 3 and so on in file order, and each page's data must end inside
    // the file.
    if (!page || page->number != number || offset + kPageHeaderBytes + page->data_bytes > size)
      return ERROR_BAD_FORMAT;
    pages_.push_back({static_cast<uint32_t>(offset), *page});
    offset += kPageHeaderBytes + page->data_bytes;
  }
  // Bytes past this point belong to no counted page, and the next new page is written over them.
  end_offset_ = static_cast<uint32_t>(offset);
  return ERROR_SUCCESS;
}

DWORD JobFile::WriteInfo(const IMJOBINFO& info) {
  if (mode_ != IMJOB_MODE_WRITE) return ERROR_ACCESS_DENIED;
  // The description must contain its terminator within 248 bytes, the same rule DecodeJobHeader
  // applies when the job is reopened.
  if (!std::memchr(info.description, 0, IMJOB_DESCRIPTION_BYTES)) return ERROR_INVALID_PARAMETER;
  // The stored page count is kept, so any page_count the caller passes is ignored.
  JobHeader updated = header_;
  updated.flags = info.flags;
  std::memcpy(updated.description, info.description, IMJOB_DESCRIPTION_BYTES);
  uint8_t bytes[kJobHeaderBytes];
  EncodeJobHeader(updated, bytes);
  DWORD result = WriteAt(file_.get(), 0, bytes, sizeof bytes);
  // The in-memory header changes only after the header write succeeds.
  if (result == ERROR_SUCCESS) header_ = updated;
  return result;
}

void JobFile::ReadInfo(IMJOBINFO& info) const {
  info.page_count = header_.page_count;
  info.flags = header_.flags;
  std::memcpy(info.description, header_.description, IMJOB_DESCRIPTION_BYTES);
}

bool JobFile::IsOpen(DWORD page, bool writing) const {
  // Both the page number and the direction must match, so WritePage refuses a page opened for
  // reading, and ReadPage refuses a page opened for writing.
  return open_page_ && open_page_->header.number == page && open_page_->writing == writing;
}

DWORD JobFile::OpenPage(DWORD page) {
  if (open_page_) return ERROR_BUSY;
  // An existing page opens for reading even in write mode.
  if (page >= 1 && page <= pages_.size()) {
    const StoredPage& stored = pages_[page - 1];
    // The whole page is checked before any byte of it can be read, so opening a page costs a full
    // read of its data.
    if (DWORD result = VerifyChecksum(stored); result != ERROR_SUCCESS) return result;
    open_page_ = OpenedPage{false, stored.offset, stored.header, 0, {}};
    return ERROR_SUCCESS;
  }
  // A new page is allowed only in write mode and only as the next number; with 2 stored pages,
  // only page 3 opens here.
  if (mode_ != IMJOB_MODE_WRITE || page != pages_.size() + 1) return ERROR_INVALID_PARAMETER;
  PageHeader header;
  header.number = page;
  // A new page starts at end_offset_, over any bytes left by a page that was never committed.
  open_page_ = OpenedPage{true, end_offset_, header, 0, {}};
  return ERROR_SUCCESS;
}

DWORD JobFile::VerifyChecksum(const StoredPage& page) {
  std::vector<uint8_t> chunk(kVerifyChunkBytes);
  PageChecksum checksum;
  uint32_t offset = page.offset + kPageHeaderBytes;
  // An empty page skips the loop and compares the checksum of no data with the stored value.
  for (uint32_t left = page.header.data_bytes; left > 0;) {
    DWORD length = left < kVerifyChunkBytes ? left : kVerifyChunkBytes;
    if (DWORD result = ReadAt(file_.get(), offset, chunk.data(), length); result != ERROR_SUCCESS) return result;
    checksum.Add(chunk.data(), length);
    offset += length;
    left -= length;
  }
  return checksum.value() == page.header.checksum ? ERROR_SUCCESS : ERROR_CRC;
}

DWORD JobFile::ClosePage(DWORD page) {
  if (!open_page_ || open_page_->header.number != page) return ERROR_INVALID_PARAMETER;
  // A page opened for reading closes without any write.
  DWORD result = open_page_->writing ? CommitPage() : ERROR_SUCCESS;
  // The page is released even when its commit fails; it then stays uncounted and its bytes are
  // overwritten by the next page.
  open_page_.reset();
  return result;
}

// Stores the open page: its header first, then the count in the job header.
DWORD JobFile::CommitPage() {
  OpenedPage& page = *open_page_;
  // data_bytes is the number of bytes that actually reached the file, so any data_bytes passed
  // earlier through page info never applies.
  page.header.data_bytes = page.cursor_bytes;
  page.header.checksum = page.checksum.value();
  uint8_t page_bytes[kPageHeaderBytes];
  EncodePageHeader(page.header, page_bytes);
  if (DWORD result = WriteAt(file_.get(), page.offset, page_bytes, sizeof page_bytes); result != ERROR_SUCCESS)
    return result;
  // Flushing here puts the page header on disk before the count that makes the page visible, as
  // the order in CommitPage requires.
  if (!FlushFileBuffers(file_.get())) return GetLastError();

  JobHeader counted = header_;
  counted.page_count = header_.page_count + 1;
  uint8_t job_bytes[kJobHeaderBytes];
  EncodeJobHeader(counted, job_bytes);
  if (DWORD result = WriteAt(file_.get(), 0, job_bytes, sizeof job_bytes); result != ERROR_SUCCESS) return result;
  if (!FlushFileBuffers(file_.get())) return GetLastError();
  // Memory is updated only after both writes succeed; if either fails, header_, pages_ and
  // end_offset_ still describe the old page set.
  header_ = counted;
  pages_.push_back({page.offset, page.header});
  // For example, a page header at offset 272 followed by 100 data bytes moves the end to 272 + 40
  // + 100 = 412.
  end_offset_ = page.offset + kPageHeaderBytes + page.header.data_bytes;
  return ERROR_SUCCESS;
}

DWORD JobFile::WritePage(DWORD page, const void* data, DWORD length_bytes, DWORD& written_bytes) {
  written_bytes = 0;
  // Null data is accepted only with a length of 0.
  if (!IsOpen(page, true) || (!data && length_bytes > 0)) return ERROR_INVALID_PARAMETER;
  OpenedPage& opened = *open_page_;
  uint64_t at = uint64_t{opened.offset} + kPageHeaderBytes + opened.cursor_bytes;
  // Offsets must stay within 32 bits, so data that would end past 0xFFFFFFFF reports
  // ERROR_DISK_FULL.
  if (!FitsAfter(at, length_bytes)) return ERROR_DISK_FULL;
  DWORD result = WriteAt(file_.get(), static_cast<uint32_t>(at), data, length_bytes, &written_bytes);
  // Only what reached the file counts; a later write continues after it.
  opened.checksum.Add(data, written_bytes);
  opened.cursor_bytes += written_bytes;
  return result;
}

DWORD JobFile::ReadPage(DWORD page, void* buffer, DWORD size, DWORD& read_bytes) {
  read_bytes = 0;
  if (!IsOpen(page, false) || (!buffer && size > 0)) return ERROR_INVALID_PARAMETER;
  OpenedPage& opened = *open_page_;
  // cursor_bytes never exceeds data_bytes while reading, so `left` cannot wrap.
  DWORD left = opened.header.data_bytes - opened.cursor_bytes;
  DWORD length = size < left ? size : left;
  // A read at the end of the page succeeds with 0 bytes, which is how callers detect the end.
  if (length == 0) return ERROR_SUCCESS;
  DWORD result = ReadAt(file_.get(), opened.offset + kPageHeaderBytes + opened.cursor_bytes, buffer, length);
  if (result != ERROR_SUCCESS) return result;
  opened.cursor_bytes += length;
  read_bytes = length;
  return ERROR_SUCCESS;
}

DWORD JobFile::SetPageInfo(DWORD page, const IMPAGEINFO& info) {
  // The number and the size are not taken from `info`; the size is set from the written bytes at
  // commit.
  if (!IsOpen(page, true)) return ERROR_INVALID_PARAMETER;
  PageHeader& header = open_page_->header;
  header.width_pixels = info.width_pixels;
  header.height_pixels = info.height_pixels;
  header.x_dpi = info.x_dpi;
  header.y_dpi = info.y_dpi;
  header.bits_per_pixel = info.bits_per_pixel;
  return ERROR_SUCCESS;
}

DWORD JobFile::GetPageInfo(DWORD page, IMPAGEINFO& info) const {
  // Only counted pages have information here; an open page not yet committed gives
  // ERROR_INVALID_PARAMETER.
  if (page < 1 || page > pages_.size()) return ERROR_INVALID_PARAMETER;
  const PageHeader& header = pages_[page - 1].header;
  info.data_bytes = header.data_bytes;
  info.width_pixels = header.width_pixels;
  info.height_pixels = header.height_pixels;
  info.x_dpi = header.x_dpi;
  info.y_dpi = header.y_dpi;
  info.bits_per_pixel = header.bits_per_pixel;
  return ERROR_SUCCESS;
}

}  // namespace imgstore
