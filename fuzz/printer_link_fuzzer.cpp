// Fuzz target for the printer link as the port service reads it: a printer
// on a socket plays the input's packets while the host side opens the port,
// asks for the device ID, writes a status request and reads the reply, all
// through the platform's port calls; what arrives goes through the port
// service's device ID parser and reply assembler.
//
// Input: packets the printer sends, each a kind byte, a length byte and the
// payload. Two kinds answer the host's last packet with its sequence:
//   'a' waits for a write and answers it taken (payload: the count, 32-bit)
//   'i' waits for a device ID query and answers it (payload: the text)
// Any other kind goes out as it stands. The printer hangs up at the end.
//
// Built with TRSM_LIBFUZZER (clang, -fsanitize=fuzzer) it is a libFuzzer
// target; otherwise main() replays the files and folders it is given, so
// the committed corpus runs with the ordinary tests.
#include "fuzz_machine.h"

#include "portcom/device_id.h"
#include "portcom/reply_framing.h"

#include <platform/port.h>
#include <platform/win32.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace {

using namespace trsm;
namespace link = trsm::port_link;

constexpr const char* kPort = "TRUSBPRN01";

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The machine, the printer's listening socket and the port's registry entry,
// made once.
class LinkMachine : public fuzz::ScratchMachine {
 public:
  LinkMachine() {
    std::string path = root() + "/printer.sock";
    listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0)
      std::abort();
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TRSM\\Port Devices", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
      std::abort();
    RegSetValueExA(key, kPort, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), DWORD(path.size() + 1));
    RegCloseKey(key);
  }
  ~LinkMachine() { ::close(listener_); }
  int listener() const { return listener_; }

 private:
  int listener_ = -1;
};

// Waits (briefly) for the host's next packet of `kind`; answers its sequence.
std::optional<uint32_t> AwaitHost(int fd, uint8_t kind) {
  uint8_t packet[link::kMaxPacketBytes];
  for (;;) {
    ssize_t length = ::recv(fd, packet, sizeof packet, 0);
    if (length <= 0) return std::nullopt;
    if (packet[0] == kind && length >= 5) return link::GetUint32(packet + 1);
  }
}

void PlayPrinter(int fd, std::span<const uint8_t> script) {
  timeval wait{0, 200 * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  while (script.size() >= 2) {
    uint8_t kind = script[0];
    auto payload = script.subspan(2, std::min<size_t>(script[1], script.size() - 2));
    script = script.subspan(2 + payload.size());
    std::vector<uint8_t> packet;
    if (kind == 'a' || kind == 'i') {
      auto sequence = AwaitHost(fd, kind == 'a' ? link::kWrite : link::kDeviceIdQuery);
      if (!sequence) break;
      packet.assign(5, 0);
      packet[0] = kind == 'a' ? link::kAccepted : link::kDeviceId;
      link::PutUint32(packet.data() + 1, *sequence);
    } else {
      packet.push_back(kind);
    }
    packet.insert(packet.end(), payload.begin(), payload.end());
    if (::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) < 0) break;
  }
  ::close(fd);
}

void ReadAsHost() {
  HANDLE port = CreateFileA(kPort, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return;
  COMMTIMEOUTS timeouts{0, 0, 20, 0, 100};
  SetCommTimeouts(port, &timeouts);

  char id[1024] = {};
  DWORD returned = 0;
  if (DeviceIoControl(port, PORT_CONTROL_DEVICE_ID, nullptr, 0, id, sizeof id, &returned, nullptr)) {
    Require(returned <= sizeof id);
    portcom::DeviceIdInfo info;
    portcom::ParseDeviceId(id, returned, info);
    Require(std::memchr(info.model, 0, sizeof info.model) != nullptr);
  }

  static const char kRequest[] = "\x1b[K\x00\x08\x00\x1e\x00\x04SSR=STS;";
  DWORD written = 0;
  WriteFile(port, kRequest, sizeof kRequest - 1, &written, nullptr);
  Require(written <= sizeof kRequest - 1);

  std::vector<uint8_t> reply(1024);
  size_t filled = 0;
  DWORD read = 0;
  while (filled < reply.size() && ReadFile(port, reply.data() + filled, DWORD(reply.size() - filled), &read, nullptr) &&
         read > 0) {
    Require(read <= reply.size() - filled);
    filled += read;
  }
  reply.resize(filled);  // exactly the bytes read, so a read past them is caught
  Require(portcom::AssembleReply(reply) <= filled);
  CloseHandle(port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LinkMachine machine;
  // The host always connects (the open does), so the printer always has
  // someone to play to; the wait only bounds a broken run.
  std::thread printer([&] {
    pollfd entry{machine.listener(), POLLIN, 0};
    if (::poll(&entry, 1, 5000) <= 0) return;
    int fd = ::accept4(machine.listener(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) PlayPrinter(fd, {data, size});
  });
  ReadAsHost();
  printer.join();
  return 0;
}
