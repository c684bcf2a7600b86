// One open job file: its header, the directory of its stored pages, and the
// one page that is open for writing or reading.
#pragma once

#include "mlj_format.h"
#include "page_checksum.h"

#include <imgstore/imgstore.h>

#include <memory>
#include <optional>
#include <vector>

namespace imgstore {

// Owns a platform file handle.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  FileHandle& operator=(FileHandle&&) = delete;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const;

 private:
  HANDLE handle_;
};

class JobFile {
 public:
  // Makes an empty job file under a name nobody uses yet.
  static DWORD Create(LPCSTR name);
  // Deletes a job file after checking that it is one.
  static DWORD Delete(LPCSTR name);
  // Opens and checks a job file; `job` receives it on success.
  static DWORD Open(LPCSTR name, DWORD mode, std::unique_ptr<JobFile>& job);

  DWORD WriteInfo(const IMJOBINFO& info);
  void ReadInfo(IMJOBINFO& info) const;
  DWORD OpenPage(DWORD page);
  DWORD ClosePage(DWORD page);
  DWORD WritePage(DWORD page, const void* data, DWORD length_bytes, DWORD& written_bytes);
  DWORD ReadPage(DWORD page, void* buffer, DWORD size, DWORD& read_bytes);
  DWORD SetPageInfo(DWORD page, const IMPAGEINFO& info);
  DWORD GetPageInfo(DWORD page, IMPAGEINFO& info) const;

 private:
  struct StoredPage {
    uint32_t offset;  // of its page header
    PageHeader header;
  };
  struct OpenedPage {
    bool writing;
    uint32_t offset;  // of its page header
    PageHeader header;
    uint32_t cursor_bytes = 0;  // written so far, or read so far
    PageChecksum checksum;
  };

  JobFile(FileHandle file, DWORD mode) : file_(std::move(file)), mode_(mode) {}
  DWORD LoadDirectory();
  DWORD VerifyChecksum(const StoredPage& page);
  DWORD CommitPage();
  bool IsOpen(DWORD page, bool writing) const;

  FileHandle file_;
  DWORD mode_;
  JobHeader header_;
  std::vector<StoredPage> pages_;
  uint32_t end_offset_ = kJobHeaderBytes;  // after the last stored page
  std::optional<OpenedPage> open_page_;
};

}  // namespace imgstore
