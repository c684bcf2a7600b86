// The machine-wide list of top-level windows and posting across processes.
// Posted messages travel as 32-byte records over a mailslot of the
// receiving process, so they get the mailslot's same-user check for free.
#include "window/machine_windows.h"

#include <platform/error.h>
#include <platform/file.h>
#include <platform/machine.h>
#include <platform/mailslot.h>
#include <platform/window.h>

#include "core/unique_fd.h"
#include "registry/sqlite_statement.h"
#include "window/window_manager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace trsm::platform::window {
namespace {

// How long a statement waits, in milliseconds, when another process has the database locked.
constexpr int kBusyTimeoutMs = 10000;

// Fixed wire layout shared by sender and receiver. It holds an 8-byte handle, a 4-byte message, 4
// reserved bytes the sender sets to zero, then 8-byte wParam and lParam; the static_assert keeps
// it at 32 bytes.
struct PostedRecord {
  uint64_t window;
  uint32_t message;
  uint32_t reserved;
  uint64_t wparam;
  int64_t lparam;
};
static_assert(sizeof(PostedRecord) == 32);

// One mailslot per process id; senders derive the id from the target window's handle.
std::string ReceiverName(DWORD pid) { return "\\\\.\\mailslot\\trsm\\window-posts\\" + std::to_string(pid); }

std::string LockPath(const std::string& root, DWORD pid) {
  return root + "/.kernel/windows/" + std::to_string(pid) + ".lock";
}

// Hands posts from other processes to the window's own queue.
void Receive(HANDLE slot) {
  // Starts with 64 KiB. A message too large for the buffer makes it double and read again. Any
  // other read failure ends this thread for good.
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(slot, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return;
      buffer.resize(buffer.size() * 2);  // an oversized message: read it to drop it
      continue;
    }
    // Only a read of exactly one record counts as a post; anything else is discarded.
    if (read != sizeof(PostedRecord)) continue;  // not a post of ours
    PostedRecord record;
    std::memcpy(&record, buffer.data(), sizeof record);
    HWND target = reinterpret_cast<HWND>(record.window);
    // Handles that are not this process's own are dropped, so only local windows receive posts
    // from here.
    if (IsForeignHandle(target)) continue;
    PostMessageA(target, record.message, record.wparam, record.lparam);
  }
}

// One per machine root: the shared window table in windows.db, this process's lock file, and its
// mailslot receiver.
class RootWindows {
 public:
  explicit RootWindows(std::string root) : root_(std::move(root)) {
    std::error_code error;
    std::filesystem::create_directories(root_ + "/.kernel/windows", error);
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2((root_ + "/windows.db").c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
      db_ = SqliteConnection(raw);
      sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
      // The list is usable only when both WAL mode and the table succeed. Otherwise every method
      // below returns early.
      usable_ = db_.Execute("PRAGMA journal_mode = WAL") == SQLITE_OK &&
                db_.Execute("CREATE TABLE IF NOT EXISTS window(hwnd INTEGER PRIMARY KEY, pid INTEGER NOT NULL, "
                            "class TEXT NOT NULL COLLATE NOCASE, title TEXT NOT NULL COLLATE NOCASE)") == SQLITE_OK;
    } else {
      // The handle is still wrapped on failure, while usable_ stays false.
      db_ = SqliteConnection(raw);
    }
  }

  // Makes this process reachable: its lock held and its receiver running.
  void EnsureListening() {
    // Runs once per root. listening_ is set even if the lock file or the mailslot failed, so
    // neither is tried again.
    if (listening_) return;
    const DWORD pid = static_cast<DWORD>(::getpid());
    lock_ = UniqueFd(::open(LockPath(root_, pid).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    // The lock is held as long as lock_ stays open; other processes read a held lock as this
    // process being alive.
    if (lock_.valid()) ::flock(lock_.get(), LOCK_EX | LOCK_NB);
    HANDLE slot = CreateMailslotA(ReceiverName(pid).c_str(), 0, MAILSLOT_WAIT_FOREVER, nullptr);
    if (slot != INVALID_HANDLE_VALUE) std::thread(Receive, slot).detach();
    listening_ = true;
  }

  void Publish(HWND window, const std::string& class_name, const std::string& title) {
    if (!usable_) return;
    // The receiver is started before the first row is written, so a published row always has a
    // listener behind it when setup succeeded.
    EnsureListening();
    // INSERT OR REPLACE lets a handle be published again with new class and title, without a
    // duplicate row.
    SqliteStatement insert(db_.get(), "INSERT OR REPLACE INTO window(hwnd, pid, class, title) VALUES(?1, ?2, ?3, ?4)");
    insert.Bind(1, static_cast<int64_t>(reinterpret_cast<uint64_t>(window)))
        .Bind(2, static_cast<int64_t>(::getpid()))
        .Bind(3, class_name)
        .Bind(4, title);
    insert.Step();
  }

  // Changes nothing for a handle that has no row.
  void UpdateTitle(HWND window, const std::string& title) {
    if (!usable_) return;
    SqliteStatement update(db_.get(), "UPDATE window SET title = ?2 WHERE hwnd = ?1");
    update.Bind(1, static_cast<int64_t>(reinterpret_cast<uint64_t>(window))).Bind(2, title);
    update.Step();
  }

  void Unpublish(HWND window) {
    if (!usable_) return;
    SqliteStatement remove(db_.get(), "DELETE FROM window WHERE hwnd = ?1");
    remove.Bind(1, static_cast<int64_t>(reinterpret_cast<uint64_t>(window)));
    remove.Step();
  }

  HWND Find(const char* class_name, const char* title) {
    if (!usable_) return nullptr;
    std::vector<std::pair<HWND, DWORD>> candidates;
    {
      // An unbound parameter is NULL, so a null class or title matches every row. Equality uses
      // the columns' NOCASE collation. Rows come in insertion order, and a replaced row counts as
      // newly inserted.
      SqliteStatement query(db_.get(),
                            "SELECT hwnd, pid FROM window WHERE (?1 IS NULL OR class = ?1) AND "
                            "(?2 IS NULL OR title = ?2) ORDER BY rowid");
      if (class_name) query.Bind(1, std::string_view(class_name));
      if (title) query.Bind(2, std::string_view(title));
      while (query.Step() == SQLITE_ROW)
        candidates.emplace_back(reinterpret_cast<HWND>(static_cast<uint64_t>(query.Int(0))),
                                static_cast<DWORD>(query.Int(1)));
    }
    // Candidates are collected first because Alive runs its own statements and may delete rows of
    // dead processes.
    for (auto [window, pid] : candidates)
      if (Alive(window, pid)) return window;
    return nullptr;
  }

  // Never takes the window manager's lock: callers may hold it.
  bool Alive(HWND window, DWORD pid) {
    // A dead owner gets all its rows deleted, not just this one. The own process skips the lock
    // check.
    if (pid != static_cast<DWORD>(::getpid()) && !ProcessAlive(pid)) {
      SqliteStatement purge(db_.get(), "DELETE FROM window WHERE pid = ?1");
      purge.Bind(1, static_cast<int64_t>(pid));
      purge.Step();
      return false;
    }
    // For a live owner, the window counts only while its row is still there.
    SqliteStatement query(db_.get(), "SELECT 1 FROM window WHERE hwnd = ?1");
    query.Bind(1, static_cast<int64_t>(reinterpret_cast<uint64_t>(window)));
    return query.Step() == SQLITE_ROW;
  }

 private:
  // A process is alive while it holds its lock file.
  bool ProcessAlive(DWORD pid) {
    // No lock file means no live owner. If the lock cannot be taken, someone holds it, so the
    // owner is alive. If it can be taken, the owner is gone and its file is removed.
    UniqueFd probe(::open(LockPath(root_, pid).c_str(), O_RDWR | O_CLOEXEC));
    if (!probe.valid()) return false;
    if (::flock(probe.get(), LOCK_EX | LOCK_NB) != 0) return true;
    ::unlink(LockPath(root_, pid).c_str());
    return false;
  }

  std::string root_;
  SqliteConnection db_;
  bool usable_ = false;
  bool listening_ = false;
  UniqueFd lock_;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<RootWindows>> roots;
};

// Runs `action` on the list of the current root, under the lock.
template <class Action>
auto WithCurrentRoot(Action action) {
  // Allocated once and never deleted, so each root's list, lock file and receiver last until the
  // process ends.
  static Registry* registry = new Registry;
  std::lock_guard lock(registry->mutex);
  // The root is read on every call. A new root gets a new list, and earlier lists stay in the map.
  const std::string root = MachineRoot();
  auto& entry = registry->roots[root];
  if (!entry) entry = std::make_unique<RootWindows>(root);
  return action(*entry);
}

}  // namespace

void PublishWindow(HWND window, const std::string& class_name, const std::string& title) {
  WithCurrentRoot([&](RootWindows& list) { list.Publish(window, class_name, title); });
}

void UpdatePublishedTitle(HWND window, const std::string& title) {
  WithCurrentRoot([&](RootWindows& list) { list.UpdateTitle(window, title); });
}

void UnpublishWindow(HWND window) {
  WithCurrentRoot([&](RootWindows& list) { list.Unpublish(window); });
}

HWND FindPublishedWindow(const char* class_name, const char* title) {
  return WithCurrentRoot([&](RootWindows& list) { return list.Find(class_name, title); });
}

bool IsPublishedWindowAlive(HWND window) {
  return WithCurrentRoot([&](RootWindows& list) { return list.Alive(window, ProcessOfHandle(window)); });
}

bool PostToOtherProcess(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Refuses unless the window is listed and its process still holds its lock.
  if (!IsPublishedWindowAlive(window)) return false;
  HANDLE slot = CreateFileA(ReceiverName(ProcessOfHandle(window)).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (slot == INVALID_HANDLE_VALUE) return false;
  PostedRecord record{reinterpret_cast<uint64_t>(window), message, 0, wparam, lparam};
  DWORD written = 0;
  BOOL ok = WriteFile(slot, &record, sizeof record, &written, nullptr);
  CloseHandle(slot);
  // True once the whole record was written to the mailslot; delivery to the window is not
  // confirmed.
  return ok && written == sizeof record;
}

}  // namespace trsm::platform::window
