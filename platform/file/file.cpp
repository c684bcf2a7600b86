// Regular files behind CreateFileA, and the machine's fixed directories.
#include <platform/file.h>
#include <platform/machine.h>
#include <platform/port.h>

#include "core/io_object.h"
#include "core/last_error.h"
#include "core/unique_fd.h"
#include "file/share_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace trsm::platform {
namespace {

// Owns the descriptor and the share lock together, so the share-mode bytes stay held for as long
// as this object lives and are released when it is destroyed.
class FileObject final : public IoObject {
 public:
  FileObject(UniqueFd fd, ShareLock share) : fd_(std::move(fd)), share_(std::move(share)) {}
  int fd() const { return fd_.get(); }

  // Loops until `to_read` bytes arrive or the file ends, so a short kernel read is continued and
  // EINTR restarts the call. At end of file it still returns TRUE, with a count below `to_read`,
  // or 0 when already at the end.
  BOOL Read(void* buffer, DWORD to_read, DWORD* read) override {
    DWORD total = 0;
    while (total < to_read) {
      ssize_t n = ::read(fd_.get(), static_cast<char*>(buffer) + total, to_read - total);
      if (n < 0 && errno == EINTR) continue;
      // On failure `*read` still reports the bytes already copied into the buffer, and the last
      // error comes from errno.
      if (n < 0) {
        if (read) *read = total;
        SetLastErrorFromErrno();
        return FALSE;
      }
      if (n == 0) break;
      total += static_cast<DWORD>(n);
    }
    if (read) *read = total;
    return TRUE;
  }

  BOOL Write(const void* buffer, DWORD to_write, DWORD* written) override {
    DWORD total = 0;
    while (total < to_write) {
      ssize_t n = ::write(fd_.get(), static_cast<const char*>(buffer) + total, to_write - total);
      if (n < 0 && errno == EINTR) continue;
      // A write of zero bytes is counted as a failure as well, so the loop cannot spin without
      // making progress.
      if (n <= 0) {
        if (written) *written = total;
        SetLastErrorFromErrno();
        return FALSE;
      }
      total += static_cast<DWORD>(n);
    }
    if (written) *written = total;
    return TRUE;
  }

 private:
  UniqueFd fd_;
  ShareLock share_;
};

// Truncation waits until the share modes allow the open, so it is left out
// here and done after the check.
int OpenFlags(DWORD access, DWORD creation) {
  // For example, GENERIC_READ|GENERIC_WRITE gives O_RDWR, and access 0 gives O_RDONLY.
  // OPEN_EXISTING and TRUNCATE_EXISTING add no flags, so the open fails when the file is missing.
  int flags = O_CLOEXEC;
  bool reading = access & GENERIC_READ;
  bool writing = access & GENERIC_WRITE;
  flags |= reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
  switch (creation) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    default: break;
  }
  return flags;
}

// A path with no slash, or with only a leading one such as "/x", counts as having a parent. For
// "/a/b/c" it checks that "/a/b" is a directory.
bool ParentExists(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  struct stat info;
  return ::stat(path.substr(0, slash).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Copies `text` into a caller's buffer the way the directory queries do:
// the length without terminator on success, the size needed with it otherwise.
UINT CopyPathOut(const std::string& text, LPSTR buffer, UINT size) {
  // For example, with "C:\WINDOWS" (10 characters) a size of 10 writes nothing and returns 11,
  // while a size of 11 copies 11 bytes including the terminator and returns 10. A null buffer just
  // returns the size needed.
  if (!buffer || size <= text.size()) return static_cast<UINT>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<UINT>(text.size());
}

// Used by the calls that need a descriptor. ReadFile and WriteFile instead accept any IoObject.
std::shared_ptr<FileObject> LookupFile(HANDLE file) {
  auto object = LookupHandleAs<FileObject>(file);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES,
                                     DWORD creation, DWORD /*flags_and_attributes*/, HANDLE /*template_file*/) {
  // The disposition must lie in the contiguous range CREATE_NEW through TRUNCATE_EXISTING.
  // Mailslot and port names are routed away before any path translation.
  if (!name || !*name || creation < CREATE_NEW || creation > TRUNCATE_EXISTING)
    return FailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  if (IsMailslotName(name)) return OpenMailslotForWriting(name);
  if (IsPortDeviceName(name)) return OpenPortDevice(name);
  auto path = LinuxPathFromWindows(name);
  if (!path) return FailWith(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  if (creation == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))
    return FailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);

  struct stat before;
  // Whether the file existed is recorded before the open, because O_CREAT erases that distinction
  // and ERROR_ALREADY_EXISTS is reported from it at the end.
  bool existed = ::stat(path->c_str(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode)) return FailWith(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  // The 0644 mode only matters when O_CREAT actually creates the file.
  UniqueFd fd(::open(path->c_str(), OpenFlags(access, creation), 0644));
  if (!fd.valid()) {
    int error = errno;
    // ENOENT caused by a missing parent directory becomes ERROR_PATH_NOT_FOUND. Every other
    // failure keeps its errno mapping.
    if (error == ENOENT && !ParentExists(*path)) return FailWith(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    return FailWith(ErrorFromErrno(error), INVALID_HANDLE_VALUE);
  }
  struct stat opened;
  // The device and inode of the opened descriptor are what the share lock file is keyed on.
  if (::fstat(fd.get(), &opened) != 0) return FailWith(ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
  ShareLock share;
  // On a conflict the descriptor closes through UniqueFd before any truncation, so a refused
  // CREATE_ALWAYS leaves the existing contents intact.
  if (DWORD error = AcquireShareLock(opened, access, share_mode, share); error != ERROR_SUCCESS)
    return FailWith(error, INVALID_HANDLE_VALUE);
  if ((creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING) && ::ftruncate(fd.get(), 0) != 0)
    return FailWith(ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
  HANDLE handle = InsertHandle(std::make_shared<FileObject>(std::move(fd), std::move(share)));
  // A successful open of an existing file with CREATE_ALWAYS or OPEN_ALWAYS still sets
  // ERROR_ALREADY_EXISTS. Every other success clears the last error.
  SetLastError(existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                 : ERROR_SUCCESS);
  return handle;
}

extern "C" BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD to_read, LPDWORD read, LPOVERLAPPED) {
  // The count is zeroed first so that every failure path reports 0. A null buffer is accepted only
  // with a zero count.
  if (read) *read = 0;
  auto object = LookupHandleAs<IoObject>(file);
  if (!object) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  if (!buffer && to_read) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  return object->Read(buffer, to_read, read);
}

extern "C" BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD to_write, LPDWORD written, LPOVERLAPPED) {
  if (written) *written = 0;
  auto object = LookupHandleAs<IoObject>(file);
  if (!object) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  if (!buffer && to_write) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  return object->Write(buffer, to_write, written);
}

extern "C" DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
  auto object = LookupFile(file);
  if (!object) return INVALID_SET_FILE_POINTER;
  // With a high part the offset is (high << 32) | low, taken as unsigned: high 1 and low 0 give 4
  // GiB, and high -1 and low -2 give -2. Without it the 32-bit distance is sign-extended.
  int64_t offset = distance_high ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distance_high))
                                                         << 32) |
                                                        static_cast<uint32_t>(distance))
                                 : static_cast<int64_t>(distance);
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return FailWith(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  // The target position is computed and checked before seeking, so a bad request leaves the
  // position unchanged. For example, at position 10 a FILE_CURRENT move of -20 gives -10 and fails
  // with ERROR_NEGATIVE_SEEK.
  off_t base = whence == SEEK_SET ? 0 : ::lseek(object->fd(), 0, whence);
  if (base < 0 || base + offset < 0) return FailWith(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
  off_t position = ::lseek(object->fd(), base + offset, SEEK_SET);
  if (position < 0) {
    SetLastErrorFromErrno();
    return INVALID_SET_FILE_POINTER;
  }
  if (distance_high) *distance_high = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
  // Clearing the last error lets callers tell a real position whose low 32 bits equal
  // INVALID_SET_FILE_POINTER from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(position);
}

extern "C" DWORD WINAPI GetFileSize(HANDLE file, LPDWORD size_high) {
  auto object = LookupFile(file);
  if (!object) return INVALID_FILE_SIZE;
  struct stat info;
  if (::fstat(object->fd(), &info) != 0) {
    SetLastErrorFromErrno();
    return INVALID_FILE_SIZE;
  }
  if (size_high) *size_high = static_cast<DWORD>(static_cast<uint64_t>(info.st_size) >> 32);
  // As with SetFilePointer, clearing the last error lets callers tell a size whose low word equals
  // INVALID_FILE_SIZE from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(info.st_size);
}

extern "C" BOOL WINAPI FlushFileBuffers(HANDLE file) {
  auto object = LookupFile(file);
  if (!object) return FALSE;
  if (::fsync(object->fd()) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL WINAPI DeleteFileA(LPCSTR name) {
  if (!name) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  auto path = LinuxPathFromWindows(name);
  if (!path) return FailWith(ERROR_PATH_NOT_FOUND, FALSE);
  struct stat info;
  // A directory is refused with access denied before unlink is tried.
  if (::stat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  if (::unlink(path->c_str()) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR name) {
  if (!name) return FailWith(ERROR_INVALID_PARAMETER, INVALID_FILE_ATTRIBUTES);
  auto path = LinuxPathFromWindows(name);
  struct stat info;
  // Any failure, including a name that cannot be translated, reports file not found. Only the
  // directory and normal attributes are ever returned.
  if (!path || ::stat(path->c_str(), &info) != 0) return FailWith(ERROR_FILE_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
  if (!name) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  auto path = LinuxPathFromWindows(name);
  if (!path) return FailWith(ERROR_PATH_NOT_FOUND, FALSE);
  if (::mkdir(path->c_str(), 0755) != 0) {
    int error = errno;
    // EEXIST maps to ERROR_ALREADY_EXISTS, and a missing parent (ENOENT) maps to
    // ERROR_PATH_NOT_FOUND.
    return FailWith(error == EEXIST ? ERROR_ALREADY_EXISTS : error == ENOENT ? ERROR_PATH_NOT_FOUND
                                                                             : ErrorFromErrno(error),
                    FALSE);
  }
  return TRUE;
}

extern "C" BOOL WINAPI CloseHandle(HANDLE object) {
  if (!RemoveHandle(object)) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  return TRUE;
}

extern "C" UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  // These are fixed Windows-style names that do not depend on where the machine's directories
  // live.
  return CopyPathOut("C:\\WINDOWS", buffer, size);
}

extern "C" UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  return CopyPathOut("C:\\WINDOWS\\SYSTEM", buffer, size);
}

extern "C" DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer) {
  std::error_code error;
  // Creates the temp folder under the Windows directory so that the returned name, which keeps its
  // trailing backslash, exists. Any error from creating it is ignored.
  std::filesystem::create_directories(WindowsDirectoryPath() + "/temp", error);
  return CopyPathOut("C:\\WINDOWS\\TEMP\\", buffer, size);
}

extern "C" DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  std::error_code error;
  std::string cwd = std::filesystem::current_path(error).string();
  // If the current directory cannot be read, the call fails with ERROR_GEN_FAILURE and returns 0.
  if (error) return FailWith(ERROR_GEN_FAILURE, 0u);
  return CopyPathOut(WindowsPathFromLinux(cwd), buffer, size);
}

// Makes <path>\<pre><hex>.TMP. With unique 0 it tries numbers until it can
// create a new file; otherwise it only forms the name.
extern "C" UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR temp_file_name) {
  if (!path || !temp_file_name) return FailWith(ERROR_INVALID_PARAMETER, 0u);
  std::string dir = path;
  // Adds a separator when one is missing: "C:\TMP" becomes "C:\TMP\", and an empty path becomes
  // "\".
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '\\';
  std::string stem = prefix ? std::string(prefix).substr(0, 3) : std::string();
  auto form = [&](UINT number) {
    char hex[8];
    // Only the low 16 bits are used, in uppercase hex with no padding: 0x1A2B gives "1A2B" and
    // 0x12345 gives "2345".
    std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
    return dir + stem + hex + ".TMP";
  };
  // The longest possible name, with four hex digits, must fit in MAX_PATH, because store copies
  // into the caller's buffer without any further length check.
  if (form(0xFFFFu).size() >= MAX_PATH) return FailWith(ERROR_FILENAME_EXCED_RANGE, 0u);
  auto store = [&](const std::string& name, UINT number) -> UINT {
    std::memcpy(temp_file_name, name.c_str(), name.size() + 1);
    return number;
  };
  // A nonzero `unique` creates no file and returns its low 16 bits: 0x10005 gives the name ending
  // "5.TMP" and returns 5.
  if (unique != 0) return store(form(unique), unique & 0xFFFFu);

  // The counter is seeded once from the process id and shared by all threads. Number 0 is skipped
  // because a return of 0 signals failure.
  static std::atomic<UINT> counter{static_cast<UINT>(::getpid())};
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    UINT number = (counter.fetch_add(1) & 0xFFFFu);
    if (number == 0) continue;
    std::string name = form(number);
    // CREATE_NEW with no sharing claims the name in one step, and the file is closed at once,
    // leaving it empty.
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return store(name, number);
    }
    // Any error other than ERROR_FILE_EXISTS stops the search with that error still set. After all
    // 65536 tries the call fails with ERROR_FILE_EXISTS.
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  return FailWith(ERROR_FILE_EXISTS, 0u);
}
