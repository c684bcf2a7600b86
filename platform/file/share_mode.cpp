// Each file that is open somewhere has a lock file of its own under
// <root>/.kernel/share, named by device and inode. An open holds shared
// open-file-description locks on the bytes of the accesses it has and of the
// accesses it refuses to share; another open finds a conflict by asking for
// an exclusive lock on the byte it cares about (F_OFD_GETLK), which reports
// any holder, in this process or another. A guard byte held exclusively makes
// "check, then take" one step. The locks go with the lock file's descriptor,
// so a process that dies releases them.
#include "file/share_mode.h"

#include <platform/error.h>
#include <platform/file.h>
#include <platform/machine.h>

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace trsm::platform {
namespace {

enum ShareByte : off_t { kGuard = 0, kHoldsRead = 1, kHoldsWrite = 2, kRefusesRead = 3, kRefusesWrite = 4 };

bool Lock(int fd, short type, off_t byte, int command) {
  struct flock region{};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = byte;
  region.l_len = 1;
  while (::fcntl(fd, command, &region) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// True when some open description other than `fd`'s holds a lock on `byte`.
bool Held(int fd, off_t byte) {
  struct flock region{};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = byte;
  region.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &region) != 0) return false;
  return region.l_type != F_UNLCK;
}

UniqueFd OpenLockFile(const struct stat& file) {
  const std::string dir = MachineRoot() + "/.kernel/share";
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const std::string path =
      dir + "/" + std::to_string(static_cast<unsigned long long>(file.st_dev)) + "-" +
      std::to_string(static_cast<unsigned long long>(file.st_ino));
  return UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
}

}  // namespace

DWORD AcquireShareLock(const struct stat& file, DWORD access, DWORD share_mode, ShareLock& lock) {
  const bool reads = access & GENERIC_READ;
  const bool writes = access & GENERIC_WRITE;
  if (!reads && !writes) return ERROR_SUCCESS;  // an open for attributes only shares everything
  const bool refuses_read = !(share_mode & FILE_SHARE_READ);
  const bool refuses_write = !(share_mode & FILE_SHARE_WRITE);

  UniqueFd fd = OpenLockFile(file);
  if (!fd.valid()) return ERROR_SUCCESS;  // no lock folder: nothing to enforce against
  if (!Lock(fd.get(), F_WRLCK, kGuard, F_OFD_SETLKW)) return ERROR_SUCCESS;

  const bool conflict = (reads && Held(fd.get(), kRefusesRead)) || (writes && Held(fd.get(), kRefusesWrite)) ||
                        (refuses_read && Held(fd.get(), kHoldsRead)) ||
                        (refuses_write && Held(fd.get(), kHoldsWrite));
  if (!conflict) {
    if (reads) Lock(fd.get(), F_RDLCK, kHoldsRead, F_OFD_SETLK);
    if (writes) Lock(fd.get(), F_RDLCK, kHoldsWrite, F_OFD_SETLK);
    if (refuses_read) Lock(fd.get(), F_RDLCK, kRefusesRead, F_OFD_SETLK);
    if (refuses_write) Lock(fd.get(), F_RDLCK, kRefusesWrite, F_OFD_SETLK);
  }
  Lock(fd.get(), F_UNLCK, kGuard, F_OFD_SETLK);
  if (conflict) return ERROR_SHARING_VIOLATION;
  lock.fd = std::move(fd);
  return ERROR_SUCCESS;
}

}  // namespace trsm::platform
