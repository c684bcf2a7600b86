// The simulator's sockets, its one serving thread and its command lines.
#include "simulator.h"

#include "portcom/reply_framing.h"
#include "portcom/request_framing.h"

#include <platform/port.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace trsm::printersim {
namespace {

using namespace trsm::port_link;

// While a job runs the printers move on at least this often.
constexpr int kPrinterTickMs = 100;
// Without anything due the serving thread still looks round this often.
constexpr int kIdleWakeMs = 1000;
// Bytes a printer keeps of what it took and has not read as requests yet.
constexpr size_t kInputLimitBytes = 64 * 1024;
// What a printer sends when told to send garbage: no length word frames it.
constexpr size_t kGarbageBytes = 32;
constexpr char kGarbageByte = static_cast<char>(0xA5);

// Compares names without regard to letter case, so "lpt1:" matches "LPT1:". It is used both for
// duplicate port names and for "@NAME".
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// A listening socket at `path`. A stale socket there is replaced; any other
// file is left alone and the answer is -1.
int Listen(const std::string& path, int type, std::string& error) {
  struct stat info;
  // lstat does not follow links, so a symbolic link at the path counts as "not a socket" and is
  // left alone.
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      error = path + " exists and is not a socket";
      return -1;
    }
    ::unlink(path.c_str());
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, hence ">=".
  if (path.size() >= sizeof address.sun_path) {
    error = path + ": the path is too long for a socket";
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // The socket is non-blocking, so accept in the single serving thread never waits.
  int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // chmod 0600 lets only the owning user connect. On any failure the descriptor is closed and
  // errno's text goes into `error`.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    error = path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Removes only a socket, never another kind of file. An empty path, such as an unset control path,
// is ignored.
void RemoveSocket(const std::string& path) {
  struct stat info;
  if (!path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(path.c_str());
}

// Layout: one kind byte, then the four sequence bytes as written by PutUint32, then the payload. A
// kAccepted packet with a four-byte count is therefore 9 bytes.
std::string Packet(Kind kind, uint32_t sequence, std::string_view payload) {
  std::string packet(5, '\0');
  packet[0] = static_cast<char>(kind);
  PutUint32(reinterpret_cast<uint8_t*>(packet.data() + 1), sequence);
  packet.append(payload);
  return packet;
}

// The keys of a request text "SSR=KEY,KEY,...;", or nothing when the text
// is not one.
std::optional<std::vector<std::string>> RequestedKeys(std::string_view text) {
  // Five bytes is the shortest text that passes. "SSR=;" then fails below, because its single key
  // is empty. "SSR=DJS,CIL;" gives {"DJS", "CIL"}.
  if (text.size() < 5 || text.substr(0, 4) != "SSR=" || text.back() != ';') return std::nullopt;
  std::string_view list = text.substr(4, text.size() - 5);
  std::vector<std::string> keys;
  while (true) {
    size_t comma = list.find(',');
    std::string_view key = list.substr(0, comma);
    // Every key must be exactly three uppercase letters or digits. A trailing comma leaves an
    // empty key, which rejects the whole text.
    if (key.size() != 3 || !std::all_of(key.begin(), key.end(), [](char c) {
          return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
        }))
      return std::nullopt;
    keys.emplace_back(key);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return keys;
}

std::string FramedReply(std::string_view text, size_t chunk_bytes) {
  // The buffer allows two length bytes per chunk plus two spare chunks. For a 100-byte text in
  // 64-byte chunks that is 100 + 2 × (1 + 2) = 106 bytes. The max with 1 only keeps the estimate
  // from dividing by zero.
  std::string frame(text.size() + 2 * (text.size() / std::max<size_t>(chunk_bytes, 1) + 2), '\0');
  auto size = trsm::portcom::EncodeReplyChunks(
      text, chunk_bytes, std::span(reinterpret_cast<uint8_t*>(frame.data()), frame.size()));
  // When encoding fails, the frame comes out empty.
  frame.resize(size.value_or(0));
  return frame;
}

}  // namespace

// Parses, for example, "TRUSBPRN01=/tmp/p.sock,model=PX-03,inks=6". The name is everything before
// the first '='. The socket path runs to the first ','. Options may come in any order, and a later
// one overrides an earlier one. An empty option, such as one left by a trailing comma, is rejected
// as unknown.
std::optional<PortSpec> ParsePortSpec(std::string_view text, std::string& error) {
  PortSpec spec;
  size_t equals = text.find('=');
  if (equals == 0 || equals == std::string_view::npos) {
    error = "a port is NAME=SOCKET[,model=MODEL][,inks=4|6]";
    return std::nullopt;
  }
  spec.name = text.substr(0, equals);
  std::string_view rest = text.substr(equals + 1);
  size_t comma = rest.find(',');
  spec.socket_path = rest.substr(0, comma);
  while (comma != std::string_view::npos) {
    rest.remove_prefix(comma + 1);
    comma = rest.find(',');
    std::string_view option = rest.substr(0, comma);
    if (option.substr(0, 6) == "model=" && option.size() > 6) {
      spec.model = option.substr(6);
    } else if (option == "inks=4" || option == "inks=6") {
      // The last character, '4' or '6', is turned into its number.
      spec.inks = option.back() - '0';
    } else {
      error = "unknown port option: " + std::string(option);
      return std::nullopt;
    }
  }
  if (spec.socket_path.empty()) {
    error = "port " + spec.name + " has no socket path";
    return std::nullopt;
  }
  return spec;
}

Simulator::Simulator(SimulatorOptions options) : options_(std::move(options)) {}

// Stop does nothing when the simulator was never started.
Simulator::~Simulator() { Stop(); }

// Start does nothing when already started. Its steps run in order: the duplicate-name check, the
// log, the port listeners, the control listener, the wake pipe and finally the thread. A failure
// part way closes the listeners opened so far.
bool Simulator::Start(std::string& error) {
  std::lock_guard lock(mutex_);
  if (started_) return true;
  for (size_t i = 0; i < options_.ports.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (SameName(options_.ports[i].name, options_.ports[j].name)) {
        error = "port " + options_.ports[i].name + " is named twice";
        return false;
      }
  if (options_.log_path == "-") {
    log_ = stdout;
  } else if (!options_.log_path.empty()) {
    log_ = std::fopen(options_.log_path.c_str(), "a");
    if (!log_) {
      error = options_.log_path + ": " + std::strerror(errno);
      return false;
    }
  }
  ports_.clear();
  // The printers are built afresh from the options on each start.
  for (const PortSpec& spec : options_.ports) ports_.emplace_back(spec);
  auto fail = [&] {
    for (Port& port : ports_)
      if (port.listener >= 0) ::close(port.listener);
    ports_.clear();
    if (control_listener_ >= 0) ::close(control_listener_);
    control_listener_ = -1;
    return false;
  };
  for (Port& port : ports_)
    if (!OpenListener(port, error)) return fail();
  if (!options_.control_path.empty()) {
    control_listener_ = Listen(options_.control_path, SOCK_STREAM, error);
    if (control_listener_ < 0) return fail();
  }
  // Other threads write a byte to this pipe to break Serve out of poll, so it rebuilds its watch
  // list and timeout.
  if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return fail();
  }
  // last_advance_ starts now, so the first Advance does not count time from before the start.
  start_time_ = last_advance_ = Clock::now();
  stopping_ = quit_ = false;
  started_ = true;
  for (const Port& port : ports_)
    Log(port.spec.name + " serves " + port.spec.model + " on " + port.spec.socket_path);
  // Serve's first act is to lock mutex_, which is still held here, so serving begins only once
  // Start has returned.
  thread_ = std::thread([this] { Serve(); });
  return true;
}

// stopping_ is set under the lock, but the wake byte is written and the join done without it.
// Serve needs the mutex after poll to see the flag, so holding the lock here would deadlock.
void Simulator::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!started_) return;
    stopping_ = true;
  }
  char byte = 1;
  (void)!::write(wake_[1], &byte, 1);
  // The thread is joined before any descriptor is closed, so it never polls a closed descriptor.
  thread_.join();
  std::lock_guard lock(mutex_);
  for (Port& port : ports_) {
    if (port.connection >= 0) ::close(port.connection);
    if (port.listener >= 0) ::close(port.listener);
    RemoveSocket(port.spec.socket_path);
  }
  ports_.clear();
  for (ControlClient& client : control_clients_) ::close(client.fd);
  control_clients_.clear();
  if (control_listener_ >= 0) ::close(control_listener_);
  control_listener_ = -1;
  RemoveSocket(options_.control_path);
  ::close(wake_[0]);
  ::close(wake_[1]);
  wake_[0] = wake_[1] = -1;
  // stdout is flushed by Log but never closed.
  if (log_ && log_ != stdout) std::fclose(log_);
  log_ = nullptr;
  started_ = false;
}

// The command runs under the lock. The wake byte then makes Serve act on the change, for example
// by reporting a new status, without waiting for its timeout.
std::string Simulator::Command(std::string_view line) {
  std::string answer;
  {
    std::lock_guard lock(mutex_);
    answer = RunCommand(line);
  }
  // After Stop the pipe is gone and this descriptor is -1.
  if (wake_[1] >= 0) {
    char byte = 1;
    (void)!::write(wake_[1], &byte, 1);
  }
  return answer;
}

// Step times count from this call. New steps are merged with those still pending, and the stable
// sort keeps earlier steps first when due times are equal.
void Simulator::Play(const std::vector<ScenarioStep>& steps) {
  {
    std::lock_guard lock(mutex_);
    const Clock::time_point base = Clock::now();
    for (const ScenarioStep& step : steps)
      steps_.push_back({base + std::chrono::milliseconds(step.at_ms), step.command});
    std::stable_sort(steps_.begin(), steps_.end(),
                     [](const TimedCommand& a, const TimedCommand& b) { return a.due < b.due; });
  }
  char byte = 1;
  if (wake_[1] >= 0) (void)!::write(wake_[1], &byte, 1);
}

bool Simulator::QuitRequested() {
  std::lock_guard lock(mutex_);
  return quit_;
}

// --- serving ---------------------------------------------------------------

void Simulator::Serve() {
  enum class Target { kWake, kControlListener, kControlClient, kPortListener, kPortConnection };
  // The mutex is held throughout, except while poll waits.
  std::unique_lock lock(mutex_);
  while (!stopping_ && !quit_) {
    // The watch list is rebuilt each turn, because connections and listeners come and go.
    // `targets` maps each entry back to what it watches.
    std::vector<pollfd> fds;
    std::vector<std::pair<Target, size_t>> targets;
    auto watch = [&](int fd, Target target, size_t index) {
      fds.push_back({fd, POLLIN, 0});
      targets.emplace_back(target, index);
    };
    watch(wake_[0], Target::kWake, 0);
    if (control_listener_ >= 0) watch(control_listener_, Target::kControlListener, 0);
    for (size_t i = 0; i < control_clients_.size(); ++i) watch(control_clients_[i].fd, Target::kControlClient, i);
    for (size_t i = 0; i < ports_.size(); ++i) {
      if (ports_[i].listener >= 0) watch(ports_[i].listener, Target::kPortListener, i);
      if (ports_[i].connection >= 0) watch(ports_[i].connection, Target::kPortConnection, i);
    }
    // The timeout is worked out under the lock, from the state that poll will then wait on.
    const int timeout = NextTimeoutMs(Clock::now());
    lock.unlock();
    ::poll(fds.data(), fds.size(), timeout);
    lock.lock();
    if (stopping_) break;

    const Clock::time_point now = Clock::now();
    // Printers are advanced and due steps run before any input is handled, so replies reflect the
    // current time.
    AdvancePrinters(now);
    RunDueSteps(now);
    for (size_t k = 0; k < fds.size(); ++k) {
      if (!fds[k].revents) continue;
      auto [target, index] = targets[k];
      switch (target) {
        case Target::kWake: {
          char drain[64];
          while (::read(wake_[0], drain, sizeof drain) > 0) {
          }
          break;
        }
        case Target::kControlListener: AcceptControl(); break;
        case Target::kControlClient:
          // The descriptor comparison skips an entry whose descriptor changed earlier in this
          // pass. For example, Accept can close the old connection and put a new one in its place.
          if (index < control_clients_.size() && control_clients_[index].fd == fds[k].fd)
            ReceiveControl(control_clients_[index]);
          break;
        case Target::kPortListener:
          if (ports_[index].listener == fds[k].fd) Accept(ports_[index]);
          break;
        case Target::kPortConnection:
          if (ports_[index].connection == fds[k].fd) Receive(ports_[index]);
          break;
      }
    }
    // Closed control clients are only removed after the pass, so the indices in `targets` stay
    // valid while it runs.
    std::erase_if(control_clients_, [](const ControlClient& client) { return client.fd < 0; });
    for (Port& port : ports_) {
      ReportChanges(port);
      SendDue(port, now);
      ReturnVanished(port, now);
    }
  }
}

// Answers the milliseconds until the earliest of these: the idle wake, the next step, the next
// queued packet, a vanished port's return, or the next printer tick while a job runs. Rounding up
// means poll never wakes early. A time already past gives 0, and 2.3 ms gives 3.
int Simulator::NextTimeoutMs(Clock::time_point now) const {
  Clock::time_point next = now + std::chrono::milliseconds(kIdleWakeMs);
  if (!steps_.empty()) next = std::min(next, steps_.front().due);
  for (const Port& port : ports_) {
    // Only the front entry is looked at; SendDue likewise sends from the front only.
    if (!port.outgoing.empty()) next = std::min(next, port.outgoing.front().due);
    if (port.back_at) next = std::min(next, *port.back_at);
    if (port.printer.printing()) next = std::min(next, now + std::chrono::milliseconds(kPrinterTickMs));
  }
  auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
  return static_cast<int>(std::max<int64_t>(left, 0));
}

// Only whole milliseconds are passed on. last_advance_ moves by exactly that amount, so the
// remainder carries over: after 150.7 ms, 150 are passed and 0.7 ms waits for the next turn.
void Simulator::AdvancePrinters(Clock::time_point now) {
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_advance_);
  if (elapsed.count() <= 0) return;
  for (Port& port : ports_) port.printer.Advance(static_cast<uint32_t>(elapsed.count()));
  last_advance_ += elapsed;
}

void Simulator::RunDueSteps(Clock::time_point now) {
  // Each step is removed before it runs. A "quit" step sets the flag, but later steps that are
  // already due still run in this pass. A refused step is only logged.
  while (!steps_.empty() && steps_.front().due <= now) {
    std::string command = steps_.front().command;
    steps_.erase(steps_.begin());
    Log("scenario: " + command);
    std::string answer = RunCommand(command);
    if (answer.rfind("error:", 0) == 0) Log("scenario step refused: " + answer);
  }
}

bool Simulator::OpenListener(Port& port, std::string& error) {
  port.listener = Listen(port.spec.socket_path, SOCK_SEQPACKET, error);
  return port.listener >= 0;
}

// Only one host may hold a port at a time.
void Simulator::Accept(Port& port) {
  int fd = ::accept4(port.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  // A host that hung up just before may not have been noticed yet: take what
  // its end still holds, so its leaving frees the port for the new opener.
  for (pollfd entry{port.connection, POLLIN, 0}; port.connection >= 0 && ::poll(&entry, 1, 0) > 0;
       entry.fd = port.connection)
    Receive(port);
  // A second opener gets a single kRefused byte and is hung up on.
  if (port.connection >= 0) {
    const char refused = static_cast<char>(kRefused);
    ::send(fd, &refused, 1, MSG_NOSIGNAL);
    ::close(fd);
    Log(port.spec.name + " refused a second opener");
    return;
  }
  // A new connection starts with no unread input and nothing queued to send.
  port.connection = fd;
  port.input.clear();
  port.outgoing.clear();
  const char hello = static_cast<char>(kHello);
  ::send(fd, &hello, 1, MSG_NOSIGNAL);
  Log(port.spec.name + " opened");
}

void Simulator::CloseConnection(Port& port, const char* why) {
  if (port.connection < 0) return;
  ::close(port.connection);
  port.connection = -1;
  port.input.clear();
  port.outgoing.clear();
  Log(port.spec.name + " " + why);
}

// SOCK_SEQPACKET keeps packet boundaries, so each call handles one packet. A length of 0 means the
// host hung up; any other error also closes the connection.
void Simulator::Receive(Port& port) {
  uint8_t packet[kMaxPacketBytes];
  ssize_t length = ::recv(port.connection, packet, sizeof packet, MSG_DONTWAIT);
  if (length < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (length <= 0) {
    CloseConnection(port, "closed");
    return;
  }
  const size_t payload_length = static_cast<size_t>(length) - 1;
  // The payload must hold at least the four sequence bytes. Shorter packets and other kinds are
  // ignored.
  if (packet[0] == kWrite && payload_length >= 4) TakeWrite(port, packet + 1, payload_length);
  if (packet[0] == kDeviceIdQuery && payload_length >= 4) AnswerDeviceIdQuery(port, packet + 1, payload_length);
}

void Simulator::TakeWrite(Port& port, const uint8_t* payload, size_t length) {
  const uint32_t sequence = GetUint32(payload);
  std::string_view bytes(reinterpret_cast<const char*>(payload + 4), length - 4);
  LogBytes(port, ">", bytes);
  size_t taken = bytes.size();
  // While the printer is switched off, the refuse-writes fault is not used up, because the else-if
  // never reaches TakeFault.
  if (!port.printer.TakesWrites()) {
    taken = 0;
    Log(port.spec.name + " is switched off and takes nothing");
  } else if (port.printer.TakeFault(Fault::kRefuseWrites)) {
    taken = 0;
    Log(port.spec.name + " fault refuse-writes: took nothing");
  }
  // Input is capped at kInputLimitBytes. With 65000 bytes already waiting, a 1000-byte write has
  // 536 bytes taken. The rest is dropped, and the host hears the smaller count.
  taken = std::min(taken, kInputLimitBytes - std::min(kInputLimitBytes, port.input.size()));
  port.input.append(bytes.substr(0, taken));
  // Requests are read (and logged) before the host hears that its bytes
  // were taken, so a host that has written a command finds it in the log.
  ReadRequests(port);
  char count[4];
  PutUint32(reinterpret_cast<uint8_t*>(count), static_cast<uint32_t>(taken));
  // The kAccepted packet echoes the write's sequence number and carries the count of bytes taken.
  SendPacket(port, Packet(kAccepted, sequence, std::string_view(count, 4)));
}

void Simulator::AnswerDeviceIdQuery(Port& port, const uint8_t* payload, size_t /*length*/) {
  const uint32_t sequence = GetUint32(payload);
  // The fault is used up even while the printer is off. When it is not active, an empty ID is
  // still sent.
  if (port.printer.TakeFault(Fault::kNoDeviceId)) {
    Log(port.spec.name + " fault no-device-id: the query goes unanswered");
    return;
  }
  const std::string id = port.printer.DeviceId();
  SendPacket(port, Packet(kDeviceId, sequence, id));
  Log(port.spec.name + " device ID " + (id.empty() ? "(none: switched off)" : id));
}

// Requests start with ESC. Stray bytes up to the next ESC are dropped. An incomplete request waits
// for more input. An ESC whose announced length is unusable loses just that one byte, and the scan
// starts again after it.
void Simulator::ReadRequests(Port& port) {
  std::string& input = port.input;
  while (!input.empty()) {
    if (input[0] != '\x1b') {
      size_t next = input.find('\x1b', 1);
      size_t dropped = next == std::string::npos ? input.size() : next;
      Log(port.spec.name + " ignored " + std::to_string(dropped) + " bytes that start no request");
      input.erase(0, dropped);
      continue;
    }
    if (input.size() < trsm::portcom::kRequestLengthPrefixBytes) return;
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    auto announced = trsm::portcom::AnnouncedRequestBytes(bytes);
    if (!announced || *announced > trsm::portcom::kMaxRequestBytes) {
      Log(port.spec.name + " ignored an escape that starts no request");
      input.erase(0, 1);
      continue;
    }
    if (input.size() < *announced) return;  // the rest is still to come
    auto text = trsm::portcom::DecodeStatusRequest(bytes.first(*announced));
    std::string request = text ? std::string(*text) : std::string();
    // The request bytes are removed before answering, so a malformed request is not seen again.
    input.erase(0, *announced);
    if (!text) {
      Log(port.spec.name + " malformed request, not answered");
      continue;
    }
    AnswerRequest(port, request);
  }
}

void Simulator::AnswerRequest(Port& port, std::string_view text) {
  const std::string& name = port.spec.name;
  // "SSR=NL;" and "SSR=DF;" end reporting and are not answered.
  if (text == "SSR=NL;" || text == "SSR=DF;") {
    Log(name + " closing command " + std::string(text));
    port.reporting.reset();
    port.last_reported.clear();
    return;
  }
  auto keys = RequestedKeys(text);
  if (!keys) {
    Log(name + " malformed request text, not answered: " + std::string(text));
    return;
  }
  // An off-line or switched-off printer sends no answer and keeps the keys it was reporting
  // before.
  if (!port.printer.AnswersStatus()) {
    Log(name + " status request not answered: the printer is off-line or switched off");
    return;
  }
  // The requested keys become the set whose changes are reported from now on, and the status goes
  // out at once.
  port.reporting = std::move(*keys);
  SendStatus(port);
}

void Simulator::ReportChanges(Port& port) {
  // A change is only sent when nothing is still queued. That way an unsolicited report never mixes
  // with a reply in progress, such as slow chunks.
  if (port.connection < 0 || !port.reporting || !port.outgoing.empty() || !port.printer.AnswersStatus()) return;
  if (port.printer.StatusText(*port.reporting) != port.last_reported) SendStatus(port);
}

// Sends the status for the reported keys, as the faults in force allow.
void Simulator::SendStatus(Port& port) {
  const std::string& name = port.spec.name;
  Printer& printer = port.printer;
  const std::string reply = printer.StatusText(*port.reporting);
  // last_reported is updated even when no-reply drops the reply, so ReportChanges does not send
  // the same text again.
  port.last_reported = reply;
  if (printer.TakeFault(Fault::kNoReply)) {
    Log(name + " fault no-reply: status not sent");
    return;
  }
  std::string frame = FramedReply(reply, printer.reply_chunk_bytes());
  Log(name + " status " + reply);
  const Clock::time_point now = Clock::now();
  // Only the first active fault in this chain shapes a reply; the faults after it keep their
  // counts.
  if (printer.TakeFault(Fault::kGarbage)) {
    Log(name + " fault garbage");
    QueueData(port, std::string(kGarbageBytes, kGarbageByte), now);
  } else if (printer.TakeFault(Fault::kBadChunkLength)) {
    Log(name + " fault bad-chunk-length");
    // The claimed length is the frame size plus 16, capped at 0xFFFF, and is written high byte
    // first. A 40-byte frame claims 56, written as 0x00 0x38.
    const size_t claimed = std::min<size_t>(frame.size() + 16, 0xFFFF);
    frame[0] = static_cast<char>(claimed >> 8);
    frame[1] = static_cast<char>(claimed & 0xFF);
    QueueData(port, frame, now);
  } else if (printer.TakeFault(Fault::kCutShort)) {
    Log(name + " fault cut-short");
    // At least one byte is sent, even from a one-byte frame.
    QueueData(port, frame.substr(0, std::max<size_t>(1, frame.size() / 2)), now);
  } else if (auto vanish = printer.TakeFault(Fault::kVanish)) {
    Log(name + " fault vanish");
    QueueData(port, frame.substr(0, std::max<size_t>(1, frame.size() / 2)), now);
    // The hang-up is queued behind the half frame with the same due time, so SendDue sends the
    // data first and then closes.
    QueueHangUp(port, now, vanish->delay_ms);
  } else if (auto slow = printer.TakeFault(Fault::kSlowChunks)) {
    Log(name + " fault slow-chunks");
    size_t at = 0;
    // The frame is walked chunk by chunk, using each chunk's two-byte length word, which counts
    // itself, since `at` advances by it. The clamp guarantees progress and stays inside the frame.
    // Chunk i is due i × delay later: with 300 ms, that is 0, 300 and 600 ms.
    for (int i = 0; at + 2 <= frame.size(); ++i) {
      size_t length = (static_cast<size_t>(static_cast<uint8_t>(frame[at])) << 8) | static_cast<uint8_t>(frame[at + 1]);
      length = std::clamp<size_t>(length, 2, frame.size() - at);
      QueueData(port, frame.substr(at, length), now + std::chrono::milliseconds(slow->delay_ms) * i);
      at += length;
    }
  } else {
    QueueData(port, frame, now);
  }
}

// Splits the bytes into kData packets of at most kMaxPacketBytes - 1 payload bytes, all due at the
// same time. Empty bytes queue nothing.
void Simulator::QueueData(Port& port, std::string_view bytes, Clock::time_point due) {
  const size_t room = kMaxPacketBytes - 1;
  for (size_t at = 0; at < bytes.size(); at += room) {
    std::string packet(1, static_cast<char>(kData));
    packet.append(bytes.substr(at, room));
    port.outgoing.push_back({due, std::move(packet), false, 0});
  }
}

void Simulator::QueueHangUp(Port& port, Clock::time_point due, uint32_t away_ms) {
  port.outgoing.push_back({due, std::string(), true, away_ms});
}

// A hang-up closes the connection, which also drops whatever is still queued, and closes the
// listener. Openers are then refused until ReturnVanished binds the path again.
void Simulator::SendDue(Port& port, Clock::time_point now) {
  while (!port.outgoing.empty() && port.outgoing.front().due <= now) {
    Outgoing next = std::move(port.outgoing.front());
    port.outgoing.pop_front();
    if (next.hang_up_after) {
      CloseConnection(port, "vanished");
      if (port.listener >= 0) ::close(port.listener);
      port.listener = -1;
      port.back_at = now + std::chrono::milliseconds(next.away_ms);
      Log(port.spec.name + " stays away for " + std::to_string(next.away_ms) + " ms");
      return;
    }
    // The log shows the bytes without the kind byte.
    LogBytes(port, "<", std::string_view(next.packet).substr(1));
    SendPacket(port, next.packet);
  }
}

// The port returns once. When binding fails, back_at is already reset, so there is no further try.
void Simulator::ReturnVanished(Port& port, Clock::time_point now) {
  if (!port.back_at || now < *port.back_at) return;
  port.back_at.reset();
  std::string error;
  if (OpenListener(port, error)) {
    Log(port.spec.name + " is back");
  } else {
    Log(port.spec.name + " cannot come back: " + error);
  }
}

void Simulator::SendPacket(Port& port, std::string_view packet) {
  if (port.connection < 0) return;
  // A host that has gone is noticed when its end of the socket reads as closed.
  ::send(port.connection, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// --- control socket and commands ------------------------------------------

void Simulator::AcceptControl() {
  int fd = ::accept4(control_listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd >= 0) control_clients_.push_back({fd, {}});
}

void Simulator::ReceiveControl(ControlClient& client) {
  char buffer[1024];
  ssize_t length = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (length < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // A client is dropped when it closes, fails, or has more than 64 KiB pending with no newline at
  // its next read.
  if (length <= 0 || client.pending.size() > 64 * 1024) {
    ::close(client.fd);
    client.fd = -1;
    return;
  }
  client.pending.append(buffer, static_cast<size_t>(length));
  size_t end;
  while ((end = client.pending.find('\n')) != std::string::npos) {
    std::string line = client.pending.substr(0, end);
    client.pending.erase(0, end + 1);
    Log("control: " + line);
    std::string answer = RunCommand(line);
    // A successful answer ends with "ok", after any text: "status" gives its description lines and
    // then "ok", and an empty answer gives just "ok". An "error: ..." answer has no "ok". Every
    // answer ends with a newline.
    if (answer.rfind("error:", 0) != 0) {
      if (!answer.empty() && answer.back() != '\n') answer += '\n';
      answer += "ok";
    }
    answer += '\n';
    ::send(client.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  }
}

// Must be called with mutex_ held. "@NAME" picks the ports with that name, ignoring case. "quit"
// and "status" are handled here; every other command goes to each selected printer in turn and
// stops at the first refusal, by which time the printers before it have already changed.
std::string Simulator::RunCommand(std::string_view line) {
  std::vector<std::string> words = SplitWords(line.substr(0, line.find('#')));
  if (words.empty()) return {};
  std::vector<Port*> selected;
  if (words[0][0] == '@') {
    std::string name = words[0].substr(1);
    for (Port& port : ports_)
      if (SameName(port.spec.name, name)) selected.push_back(&port);
    if (selected.empty()) return "error: no port " + name;
    words.erase(words.begin());
    if (words.empty()) return "error: no command after the port";
  } else {
    for (Port& port : ports_) selected.push_back(&port);
  }
  if (words[0] == "quit") {
    // Serve sees the flag at the top of its loop and ends, and Run's loop then sees QuitRequested.
    quit_ = true;
    return {};
  }
  if (words[0] == "status") {
    std::string text;
    for (const Port* port : selected) text += Describe(*port);
    return text;
  }
  for (Port* port : selected) {
    std::string refused = port->printer.Apply(words);
    if (!refused.empty()) return "error: " + refused;
  }
  return {};
}

std::string Simulator::Describe(const Port& port) const {
  // The status keys that "status" shows, in this order.
  static const std::vector<std::string> kAllKeys = {"PID", "DJS", "DBS", "CIL", "TNK", "CHD",
                                                    "DWS", "DOC", "DSC", "LVR", "CIR", "CTK"};
  return port.spec.name + " device ID: " + port.printer.DeviceId() + "\n" + port.spec.name +
         " status: " + port.printer.StatusText(kAllKeys) + "\n";
}

void Simulator::Log(const std::string& line) {
  if (!log_) return;
  // Each line carries the seconds since Start and is flushed at once, so the log can be followed
  // while the simulator runs.
  const double seconds = std::chrono::duration<double>(Clock::now() - start_time_).count();
  std::fprintf(log_, "[%9.3f] %s\n", seconds, line.c_str());
  std::fflush(log_);
}

void Simulator::LogBytes(const Port& port, const char* direction, std::string_view bytes) {
  if (!log_) return;
  std::string hex;
  std::string shown;
  // Each byte is shown as two hex digits and also in a text column, with unprintable bytes as '.'.
  // "SSR" gives "53 53 52 |SSR|".
  for (char c : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02x ", static_cast<uint8_t>(c));
    hex += digits;
    shown += std::isprint(static_cast<unsigned char>(c)) ? c : '.';
  }
  Log(port.spec.name + " " + direction + " " + hex + "|" + shown + "|");
}

}  // namespace trsm::printersim
