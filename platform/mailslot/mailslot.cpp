// Mailslots on abstract-namespace Unix datagram sockets.
//
// The kernel keeps only a handful of datagrams per socket, so each reader
// drains its socket into a queue of its own on a small thread; writers fail
// only once that queue is full too (4096 messages or 4 MiB).
#include <platform/error.h>
#include <platform/machine.h>
#include <platform/mailslot.h>

#include "core/io_object.h"
#include "core/last_error.h"
#include "core/unique_fd.h"
#include "mailslot/mailslot_address.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace trsm::platform {
namespace {

// These limits apply to the reader's own queue. Once either is reached, the drain thread stops
// receiving, the kernel queue fills, and writers give up after kCatchUpLimit with ERROR_BUSY.
constexpr size_t kMaxQueuedMessages = 4096;
constexpr size_t kMaxQueuedBytes = 4u << 20;
// How long a writer keeps retrying a full socket before it fails.
constexpr auto kCatchUpLimit = std::chrono::milliseconds(100);

// Owns the bound socket, an eventfd used only for shutdown, and the queue that the drain thread
// fills and Read empties.
class MailslotReader final : public IoObject {
 public:
  MailslotReader(UniqueFd socket, UniqueFd wake, DWORD read_timeout_ms)
      : socket_(std::move(socket)), wake_(std::move(wake)), read_timeout_ms_(read_timeout_ms) {
    // Started in the body, after every other member is initialised, because the thread uses them
    // at once.
    drain_ = std::thread([this] { Drain(); });
  }

  ~MailslotReader() override {
    {
      std::lock_guard lock(mutex_);
      // closing_ is set under the lock, so a drain thread waiting on space_ sees it once notified.
      closing_ = true;
    }
    space_.notify_all();
    uint64_t one = 1;
    // Writing the eventfd wakes a drain thread blocked in poll. The result is ignored because the
    // join follows either way.
    [[maybe_unused]] ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
    drain_.join();
  }

  BOOL Read(void* buffer, DWORD to_read, DWORD* read) override {
    std::unique_lock lock(mutex_);
    auto has_message = [this] { return !queue_.empty(); };
    if (read_timeout_ms_ == MAILSLOT_WAIT_FOREVER) {
      // Only MAILSLOT_WAIT_FOREVER waits without limit. Any other value, 0 included, is a timed
      // wait, so 0 on an empty queue fails at once with ERROR_SEM_TIMEOUT.
      arrived_.wait(lock, has_message);
    } else if (!arrived_.wait_for(lock, std::chrono::milliseconds(read_timeout_ms_), has_message)) {
      return FailWith(ERROR_SEM_TIMEOUT, FALSE);
    }
    const std::vector<char>& message = queue_.front();
    // The message stays queued, so the caller can retry with a larger buffer.
    if (message.size() > to_read) return FailWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
    // Zero-length datagrams are valid messages; the copy is skipped for them.
    if (!message.empty()) std::memcpy(buffer, message.data(), message.size());
    if (read) *read = static_cast<DWORD>(message.size());
    queued_bytes_ -= message.size();
    queue_.pop_front();
    // Freeing room may unblock the drain thread waiting for queue space.
    space_.notify_all();
    return TRUE;
  }

  void Info(DWORD* next_size, DWORD* count) {
    std::lock_guard lock(mutex_);
    // Reports the size of the oldest message, or MAILSLOT_NO_MESSAGE when the queue is empty.
    if (next_size) *next_size = queue_.empty() ? MAILSLOT_NO_MESSAGE : static_cast<DWORD>(queue_.front().size());
    if (count) *count = static_cast<DWORD>(queue_.size());
  }

  DWORD read_timeout_ms() {
    std::lock_guard lock(mutex_);
    return read_timeout_ms_;
  }
  void set_read_timeout_ms(DWORD value) {
    std::lock_guard lock(mutex_);
    read_timeout_ms_ = value;
  }

 private:
  void Drain() {
    // Entry 0 is the mailslot socket and entry 1 the shutdown eventfd.
    pollfd watched[2] = {{socket_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        // Backpressure: while the queue is full the thread stops receiving and leaves datagrams in
        // the kernel.
        space_.wait(lock, [this] {
          return closing_ || (queue_.size() < kMaxQueuedMessages && queued_bytes_ < kMaxQueuedBytes);
        });
        if (closing_) return;
      }
      // An interrupted poll just goes round the loop again; any other poll failure ends the
      // thread.
      if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
      // Any event on the eventfd means shutdown. It is checked before the socket, so no further
      // datagram is taken once closing has begun.
      if (watched[1].revents) return;
      if (!(watched[0].revents & POLLIN)) continue;
      // Peeking with MSG_TRUNC gives the full length of the next datagram without taking it, so
      // the buffer can be sized exactly. A failure such as EAGAIN just loops.
      ssize_t size = ::recv(socket_.get(), nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
      if (size < 0) continue;
      std::vector<char> message(static_cast<size_t>(size));
      // A datagram from another user has already been taken off the socket here, so it is simply
      // discarded.
      if (!ReceiveFromOwnUser(message)) continue;
      {
        std::lock_guard lock(mutex_);
        queued_bytes_ += message.size();
        queue_.push_back(std::move(message));
      }
      arrived_.notify_all();
    }
  }

  // Takes the next datagram; false when it failed or came from a process of
  // another user, whose messages are dropped: any local user can reach an
  // abstract socket, but only our own processes may talk to us.
  bool ReceiveFromOwnUser(std::vector<char>& message) {
    // The buffer already has the peeked length, so the datagram is received whole.
    iovec data{message.data(), message.size()};
    // Room for one credentials control message, aligned so the cmsghdr fields can be read.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got = ::recvmsg(socket_.get(), &header, MSG_DONTWAIT);
    if (got < 0) return false;
    // Trimmed to the bytes actually received.
    message.resize(static_cast<size_t>(got));
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item)) {
      if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_CREDENTIALS) {
        ucred sender;
        std::memcpy(&sender, CMSG_DATA(item), sizeof sender);
        // The first credentials message decides. A datagram that carries none is rejected below.
        return sender.uid == ::getuid();
      }
    }
    return false;
  }

  UniqueFd socket_;
  UniqueFd wake_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable space_;
  std::deque<std::vector<char>> queue_;
  size_t queued_bytes_ = 0;
  DWORD read_timeout_ms_;
  bool closing_ = false;
  std::thread drain_;
};

// Holds a socket connected to one reader's address; each Write sends exactly one datagram.
class MailslotWriter final : public IoObject {
 public:
  explicit MailslotWriter(UniqueFd socket) : socket_(std::move(socket)) {}

  // Never blocks for long: the kernel queue is only a few datagrams deep, so
  // a burst waits briefly for the reader's drain thread to take them; when
  // the reader's own queue is full the write fails.
  BOOL Write(const void* buffer, DWORD to_write, DWORD* written) override {
    const auto deadline = std::chrono::steady_clock::now() + kCatchUpLimit;
    ssize_t sent;
    // MSG_NOSIGNAL makes send report errors through errno rather than raise SIGPIPE. EAGAIN means
    // the reader's kernel queue is full, so the loop waits for POLLOUT until the deadline.
    while ((sent = ::send(socket_.get(), buffer, to_write, MSG_DONTWAIT | MSG_NOSIGNAL)) < 0 && errno == EAGAIN) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Past the deadline the last EAGAIN stays in sent and is reported below.
      if (left.count() <= 0) break;
      pollfd writable{socket_.get(), POLLOUT, 0};
      ::poll(&writable, 1, static_cast<int>(left.count()));
    }
    if (sent < 0) {
      int error = errno;
      // A reader still full after the deadline gives ERROR_BUSY; other errors are mapped from
      // errno.
      return FailWith(error == EAGAIN ? ERROR_BUSY : ErrorFromErrno(error), FALSE);
    }
    if (written) *written = static_cast<DWORD>(sent);
    return TRUE;
  }

 private:
  UniqueFd socket_;
};

}  // namespace

bool IsMailslotName(const char* name) { return name && IsMailslotPath(name); }

HANDLE OpenMailslotForWriting(const char* name) {
  socklen_t length = 0;
  // The address depends on the machine root, so equal names under different roots are different
  // mailslots.
  auto address = MailslotAddress(MachineRoot(), name, length);
  if (!address) return FailWith(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
  UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return FailWith(ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), length) != 0) {
    int error = errno;
    // With no socket bound at that address, the mailslot does not exist, so ECONNREFUSED and
    // ENOENT both become ERROR_FILE_NOT_FOUND.
    return FailWith(error == ECONNREFUSED || error == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(error),
                    INVALID_HANDLE_VALUE);
  }
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(std::make_shared<MailslotWriter>(std::move(socket)));
}

bool IsMailslotObject(const IoObject& object) {
  // Matches either end of a mailslot, the writer or the reader.
  return dynamic_cast<const MailslotWriter*>(&object) || dynamic_cast<const MailslotReader*>(&object);
}

}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" HANDLE WINAPI CreateMailslotA(LPCSTR name, DWORD, DWORD read_timeout_ms, LPSECURITY_ATTRIBUTES) {
  socklen_t length = 0;
  // A null name gives ERROR_INVALID_NAME, the same as a malformed one.
  auto address = name ? MailslotAddress(MachineRoot(), name, length) : std::nullopt;
  if (!address) return FailWith(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
  UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC));
  if (!socket.valid() || !wake.valid()) return FailWith(ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
  // Credentials come with every datagram from the start, so none is dropped
  // for lack of them.
  int pass_credentials = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_PASSCRED, &pass_credentials, sizeof pass_credentials);
  // A name already bound by another socket gives ERROR_ALREADY_EXISTS.
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), length) != 0) {
    int error = errno;
    return FailWith(error == EADDRINUSE ? ERROR_ALREADY_EXISTS : ErrorFromErrno(error), INVALID_HANDLE_VALUE);
  }
  SetLastError(ERROR_SUCCESS);
  // The reader starts its drain thread while it is being constructed.
  return InsertHandle(std::make_shared<MailslotReader>(std::move(socket), std::move(wake), read_timeout_ms));
}

extern "C" BOOL WINAPI GetMailslotInfo(HANDLE mailslot, LPDWORD max_message_size, LPDWORD next_size,
                                       LPDWORD message_count, LPDWORD read_timeout_ms) {
  // Only reader handles qualify; a writer handle gives ERROR_INVALID_HANDLE.
  auto reader = LookupHandleAs<MailslotReader>(mailslot);
  if (!reader) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  // The maximum message size is always reported as 0.
  if (max_message_size) *max_message_size = 0;
  if (read_timeout_ms) *read_timeout_ms = reader->read_timeout_ms();
  reader->Info(next_size, message_count);
  return TRUE;
}

extern "C" BOOL WINAPI SetMailslotInfo(HANDLE mailslot, DWORD read_timeout_ms) {
  auto reader = LookupHandleAs<MailslotReader>(mailslot);
  if (!reader) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  // Takes effect on the next Read; a Read already waiting keeps the timeout it started with.
  reader->set_read_timeout_ms(read_timeout_ms);
  return TRUE;
}
