// Starting programs of the machine, and process handles.
//
// A child gets two arguments at most: its Linux path and the command-line
// tail as one string, which its WinMain shim hands back unchanged. Children
// whose handles are closed before they end are reaped later, so none stays
// a zombie for long.
#include <platform/error.h>
#include <platform/machine.h>
#include <platform/process.h>
#include <platform/sync.h>

#include "core/kernel_object.h"
#include "core/last_error.h"
#include "module/module_internal.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

// Used as the child's environment when the caller passes no block.
extern char** environ;

namespace trsm::platform {
namespace {

// Children whose handles were closed before they ended.
struct Orphans {
  std::mutex mutex;
  std::vector<pid_t> pids;
};

// Allocated once and never deleted, so the list stays usable even by ProcessObject destructors
// that run late.
Orphans& TheOrphans() {
  static Orphans* orphans = new Orphans;
  return *orphans;
}

// waitpid with WNOHANG returns 0 while the child runs. It returns the pid once reaped, or -1 if
// the pid can no longer be waited on. Any nonzero result drops the entry.
void ReapOrphans() {
  Orphans& orphans = TheOrphans();
  std::lock_guard lock(orphans.mutex);
  std::erase_if(orphans.pids, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// A normal exit with 3 gives 3, and a child killed by SIGKILL (9) gives 137. Any other status
// gives 0.
DWORD ExitCodeFromStatus(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<DWORD>(WTERMSIG(status));
  return 0;
}

class ProcessObject final : public KernelObject {
 public:
  explicit ProcessObject(pid_t pid) : pid_(pid) {}
  // Only a child that is still running is queued. If this waitpid reaps it, nothing is left to do.
  ~ProcessObject() override {
    if (!exited_ && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
      Orphans& orphans = TheOrphans();
      std::lock_guard lock(orphans.mutex);
      orphans.pids.push_back(pid_);
    }
  }

  bool IsWaitable() const override { return true; }
  bool ChangesOutsideProcess() const override { return true; }
  // A pidfd turns readable when the child ends.
  int OpenChangeNotice() override { return static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)); }
  // The wait succeeds once the child has ended; the argument is not used.
  bool TryAcquire(DWORD) override { return Poll(); }

  // Called with the wait lock held.
  bool Poll() {
    // exited_ caches the result because a reaped pid cannot be waited on again. The exit code is
    // fixed at the first reap, and a forced code wins: TerminateProcess(h, 5) reports 5, not 137.
    if (exited_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exited_ = true;
    exit_code_ = forced_exit_code_set_ ? forced_exit_code_ : ExitCodeFromStatus(status);
    return true;
  }

  // Returns STILL_ACTIVE until the child has been reaped.
  DWORD ExitCode() {
    std::lock_guard lock(WaitHub::Lock());
    return Poll() ? exit_code_ : STILL_ACTIVE;
  }

  // The forced code is set before the kill, so the Poll that reaps the child reports it. A child
  // already reaped returns false, which TerminateProcess turns into ERROR_ACCESS_DENIED.
  bool Terminate(UINT exit_code) {
    std::lock_guard lock(WaitHub::Lock());
    if (exited_) return false;
    forced_exit_code_ = exit_code;
    forced_exit_code_set_ = true;
    return ::kill(pid_, SIGKILL) == 0;
  }

  pid_t pid() const { return pid_; }

 private:
  const pid_t pid_;
  bool exited_ = false;  // these guarded by the wait lock
  DWORD exit_code_ = 0;
  DWORD forced_exit_code_ = 0;
  bool forced_exit_code_set_ = false;
};

struct CommandLine {
  std::string program;
  std::string tail;
};

// The program is the first token (quoted or up to a blank); blanks after it
// are skipped, as the Windows start-up code does.
CommandLine SplitCommandLine(LPCSTR application_name, LPCSTR command_line) {
  // For `  "my prog"  -a b` the first token is "my prog" and the tail is "-a b". An unclosed quote
  // takes the rest of the text. A given application_name replaces the program, but the first token
  // is still removed from the tail.
  CommandLine result;
  std::string text = command_line ? command_line : "";
  size_t position = 0;
  while (position < text.size() && text[position] == ' ') ++position;
  std::string first;
  if (position < text.size() && text[position] == '"') {
    size_t end = text.find('"', position + 1);
    first = text.substr(position + 1, end == std::string::npos ? std::string::npos : end - position - 1);
    position = end == std::string::npos ? text.size() : end + 1;
  } else {
    size_t end = text.find(' ', position);
    first = text.substr(position, end == std::string::npos ? std::string::npos : end - position);
    position = end == std::string::npos ? text.size() : end;
  }
  while (position < text.size() && text[position] == ' ') ++position;
  result.program = application_name ? std::string(application_name) : first;
  result.tail = text.substr(position);
  return result;
}

// The block is a run of NUL-terminated strings ended by an empty one: "A=1\0B=2\0\0" gives two
// entries, and a null block gives none.
std::vector<std::string> EnvironmentFromBlock(const char* block) {
  std::vector<std::string> entries;
  while (block && *block) {
    entries.emplace_back(block);
    block += entries.back().size() + 1;
  }
  return entries;
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" BOOL WINAPI CreateProcessA(LPCSTR application_name, LPSTR command_line, LPSECURITY_ATTRIBUTES,
                                      LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID environment,
                                      LPCSTR current_directory, LPSTARTUPINFOA,
                                      LPPROCESS_INFORMATION process_information) {
  // Each start first reaps children whose handles were closed.
  ReapOrphans();
  if (!application_name && !command_line) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  CommandLine parts = SplitCommandLine(application_name, command_line);
  std::string program = LinuxPathOfModuleFile(parts.program.c_str());
  struct stat info;
  // Only an existing regular file is accepted, so a directory fails as not found. An existing file
  // without execute permission fails as access denied.
  if (program.empty() || ::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return FailWith(ERROR_FILE_NOT_FOUND, FALSE);
  if (::access(program.c_str(), X_OK) != 0) return FailWith(ERROR_ACCESS_DENIED, FALSE);

  // argv holds the Linux path and, only when the tail is non-empty, the tail as one argument. The
  // pointers point into strings that live until posix_spawn returns.
  std::vector<char*> argv{program.data()};
  if (!parts.tail.empty()) argv.push_back(parts.tail.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_entries = EnvironmentFromBlock(static_cast<const char*>(environment));
  std::vector<char*> envp;
  for (auto& entry : env_entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Declared outside the block so the path passed to addchdir_np lives until posix_spawn.
  std::string directory;
  if (current_directory) {
    auto mapped = LinuxPathFromWindows(current_directory);
    if (!mapped) {
      posix_spawn_file_actions_destroy(&actions);
      return FailWith(ERROR_PATH_NOT_FOUND, FALSE);
    }
    directory = *mapped;
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  }
  pid_t pid = 0;
  // A non-null block whose first byte is NUL yields an empty envp, so the child gets no variables
  // rather than the parent's.
  int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(),
                            environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself instead of setting errno.
  if (error != 0) return FailWith(ErrorFromErrno(error), FALSE);

  // Both returned handles refer to this one object, and the thread ID equals the pid. Without
  // process_information, the object is released at return and its destructor queues a running
  // child for reaping.
  auto process = std::make_shared<ProcessObject>(pid);
  if (process_information) {
    process_information->hProcess = InsertHandle(process);
    process_information->hThread = InsertHandle(process);
    process_information->dwProcessId = static_cast<DWORD>(pid);
    process_information->dwThreadId = static_cast<DWORD>(pid);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

extern "C" BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exit_code) {
  auto object = LookupHandleAs<ProcessObject>(process);
  if (!object || !exit_code) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  *exit_code = object->ExitCode();
  return TRUE;
}

extern "C" BOOL WINAPI TerminateProcess(HANDLE process, UINT exit_code) {
  auto object = LookupHandleAs<ProcessObject>(process);
  if (!object) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  if (!object->Terminate(exit_code)) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  return TRUE;
}

// std::exit runs atexit handlers and static destructors before the process ends.
extern "C" void WINAPI ExitProcess(UINT exit_code) { std::exit(static_cast<int>(exit_code)); }
