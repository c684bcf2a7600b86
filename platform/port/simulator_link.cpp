// A port whose printer is the printer simulator: a sequenced-packet Unix
// socket speaking the link of port.h. Writes wait for the printer to say how
// many bytes it took; bytes the printer sends wait in a buffer until read.
#include "port/port_device.h"

#include "core/last_error.h"
#include "core/unique_fd.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace trsm::platform {
namespace {

using namespace trsm::port_link;

// How long an open waits for the printer's greeting, and a device ID query
// for its answer. A printer on a local socket answers within microseconds;
// these only bound a printer that has stopped answering.
constexpr uint64_t kGreetingWaitMs = 1000;
constexpr uint64_t kDeviceIdWaitMs = 500;
// Bytes from the printer kept unread at most; a printer that sends more
// without being read loses the excess, as a device buffer would.
constexpr size_t kArrivedLimitBytes = 64 * 1024;

class SimulatorLink final : public PortDevice {
 public:
  explicit SimulatorLink(UniqueFd fd) : fd_(std::move(fd)) {}

  // Waits for the greeting: ERROR_SUCCESS, or why the port cannot be used.
  DWORD AwaitGreeting() {
    PortDeadline deadline = DeadlineAfter(kGreetingWaitMs);
    while (!greeted_ && !refused_) {
      int received = ReceiveOne();
      if (received < 0) return ERROR_FILE_NOT_FOUND;  // hung up: nobody there
      if (received == 0 && !WaitReadable(deadline)) return ERROR_SEM_TIMEOUT;
    }
    return refused_ ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
  }

  BOOL ReadDeviceId(char* buffer, DWORD size, DWORD* returned) override {
    if (returned) *returned = 0;
    uint8_t query[5] = {kDeviceIdQuery};
    uint32_t sequence = ++query_sequence_;
    PutUint32(query + 1, sequence);
    device_id_.reset();
    if (::send(fd_.get(), query, sizeof query, MSG_NOSIGNAL | MSG_DONTWAIT) != sizeof query)
      return FailWith(ERROR_BROKEN_PIPE, FALSE);
    PortDeadline deadline = DeadlineAfter(kDeviceIdWaitMs);
    while (!device_id_) {
      int received = ReceiveOne();
      if (received < 0) return FailWith(ERROR_BROKEN_PIPE, FALSE);
      if (received == 0 && !WaitReadable(deadline)) return FailWith(ERROR_SEM_TIMEOUT, FALSE);
    }
    if (device_id_->empty()) return FailWith(ERROR_NO_DATA, FALSE);
    DWORD count = static_cast<DWORD>(std::min<size_t>(device_id_->size(), size));
    if (count) std::memcpy(buffer, device_id_->data(), count);
    if (returned) *returned = count;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }

 protected:
  long TakeArrived(uint8_t* buffer, size_t size) override {
    while (ReceiveOne() > 0) {
    }
    size_t available = arrived_.size() - arrived_start_;
    if (available == 0) {
      if (hung_up_) return FailWith(ERROR_BROKEN_PIPE, -1L);
      return 0;
    }
    size_t count = std::min(available, size);
    std::memcpy(buffer, arrived_.data() + arrived_start_, count);
    arrived_start_ += count;
    if (arrived_start_ == arrived_.size()) {
      arrived_.clear();
      arrived_start_ = 0;
    }
    return static_cast<long>(count);
  }

  bool WaitForArrival(const PortDeadline& deadline) override {
    if (arrived_.size() > arrived_start_ || hung_up_) return true;
    return WaitReadable(deadline);
  }

  long Send(const uint8_t* data, size_t size, const PortDeadline& deadline) override {
    size_t taken_total = 0;
    while (taken_total < size) {
      size_t piece = std::min(size - taken_total, kMaxPacketBytes - kWriteHeaderBytes);
      long taken = SendPiece(data + taken_total, piece, deadline);
      if (taken < 0) return taken_total ? static_cast<long>(taken_total) : -1L;
      taken_total += static_cast<size_t>(taken);
      if (static_cast<size_t>(taken) < piece) break;  // the printer took less, or time ran out
    }
    return static_cast<long>(taken_total);
  }

 private:
  // One write packet and the printer's answer: the count it took (0 when
  // the deadline passed first), or -1 when the link is gone.
  long SendPiece(const uint8_t* data, size_t size, const PortDeadline& deadline) {
    uint8_t packet[kMaxPacketBytes];
    packet[0] = kWrite;
    uint32_t sequence = ++write_sequence_;
    PutUint32(packet + 1, sequence);
    std::memcpy(packet + kWriteHeaderBytes, data, size);
    const size_t length = kWriteHeaderBytes + size;
    accepted_.reset();
    for (;;) {
      ssize_t sent = ::send(fd_.get(), packet, length, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent == static_cast<ssize_t>(length)) break;
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && errno == EAGAIN) {
        pollfd entry{fd_.get(), POLLOUT, 0};
        if (::poll(&entry, 1, PollTimeout(deadline)) <= 0) return 0;
        continue;
      }
      hung_up_ = true;
      return FailWith(ERROR_BROKEN_PIPE, -1L);
    }
    while (!accepted_) {
      int received = ReceiveOne();
      if (received < 0) return FailWith(ERROR_BROKEN_PIPE, -1L);
      if (received == 0 && !WaitReadable(deadline)) return 0;
    }
    return static_cast<long>(std::min<size_t>(*accepted_, size));
  }

  bool WaitReadable(const PortDeadline& deadline) {
    pollfd entry{fd_.get(), POLLIN, 0};
    for (;;) {
      int ready = ::poll(&entry, 1, PollTimeout(deadline));
      if (ready < 0 && errno == EINTR) continue;
      return ready > 0;
    }
  }

  // Takes one packet without waiting: 1 when one was handled, 0 when none
  // is there, -1 when the printer has hung up.
  int ReceiveOne() {
    if (hung_up_) return -1;
    uint8_t packet[kMaxPacketBytes];
    ssize_t length;
    do {
      length = ::recv(fd_.get(), packet, sizeof packet, MSG_DONTWAIT);
    } while (length < 0 && errno == EINTR);
    if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (length <= 0) {
      hung_up_ = true;
      return -1;
    }
    Handle(packet, static_cast<size_t>(length));
    return 1;
  }

  void Handle(const uint8_t* packet, size_t length) {
    const uint8_t* payload = packet + 1;
    const size_t payload_length = length - 1;
    switch (packet[0]) {
      case kHello: greeted_ = true; break;
      case kRefused: refused_ = true; break;
      case kData: Keep(payload, payload_length); break;
      case kAccepted:
        // An answer to an earlier write that timed out is stale; drop it.
        if (payload_length >= 8 && GetUint32(payload) == write_sequence_) accepted_ = GetUint32(payload + 4);
        break;
      case kDeviceId:
        if (payload_length >= 4 && GetUint32(payload) == query_sequence_)
          device_id_.emplace(reinterpret_cast<const char*>(payload + 4), payload_length - 4);
        break;
      default: break;  // unknown packets are ignored, so the link can grow
    }
  }

  void Keep(const uint8_t* data, size_t length) {
    size_t room = kArrivedLimitBytes - std::min(kArrivedLimitBytes, arrived_.size() - arrived_start_);
    arrived_.insert(arrived_.end(), data, data + std::min(length, room));
  }

  UniqueFd fd_;
  std::vector<uint8_t> arrived_;
  size_t arrived_start_ = 0;
  bool hung_up_ = false;
  bool greeted_ = false;
  bool refused_ = false;
  uint32_t write_sequence_ = 0;
  uint32_t query_sequence_ = 0;
  std::optional<uint32_t> accepted_;
  std::optional<std::string> device_id_;
};

}  // namespace

std::shared_ptr<PortDevice> OpenSimulatorLink(const std::string& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof address.sun_path) return FailWith(ERROR_FILENAME_EXCED_RANGE, nullptr);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    // A socket file nobody listens on is a printer that is not there.
    if (error == ECONNREFUSED || error == ENOENT) return FailWith(ERROR_FILE_NOT_FOUND, nullptr);
    return FailWith(ErrorFromErrno(error), nullptr);
  }
  auto link = std::make_shared<SimulatorLink>(std::move(fd));
  DWORD greeting = link->AwaitGreeting();
  if (greeting != ERROR_SUCCESS) return FailWith(greeting, nullptr);
  return link;
}

}  // namespace trsm::platform
