// The printer simulator: printers on Unix sockets, one socket per port,
// speaking the port link of <platform/port.h>. Each printer takes status
// requests (ESC "[K" framing), answers them with the requested fields in
// reply chunks and from then on sends its status again whenever it changes,
// until a closing command ("SSR=NL;" or "SSR=DF;") stops the reports. It
// answers device ID queries and misbehaves on request. Commands come from the caller, from a scenario, or
// from a control socket (one command a line, answered "ok" or "error: ...").
//
// A single thread serves every socket; the caller's commands take the same
// lock, so they may come from any thread.
#pragma once

#include "printer_state.h"
#include "scenario.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace trsm::printersim {

struct PortSpec {
  std::string name;         // the port name the printer is known by (TRUSBPRN01, LPT1: ...)
  std::string socket_path;  // where its socket lives
  std::string model = "PX-03";
  int inks = 4;
};

// NAME=SOCKET[,model=MODEL][,inks=4|6]; nothing, with `error`, when malformed.
std::optional<PortSpec> ParsePortSpec(std::string_view text, std::string& error);

struct SimulatorOptions {
  std::vector<PortSpec> ports;
  std::string control_path;  // empty: no control socket
  std::string log_path;      // every byte exchange and event; "-" is standard output, empty is none
};

class Simulator {
 public:
  explicit Simulator(SimulatorOptions options);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens the sockets and starts serving; false with `error` when a socket
  // cannot be made (a path that exists and is no socket is never replaced).
  bool Start(std::string& error);
  // Stops serving and removes the sockets.
  void Stop();

  // Runs one command line ("[@PORT] COMMAND ARGS"); answers its output
  // ("" for most) or "error: ..." when it was refused.
  std::string Command(std::string_view line);
  // Schedules a scenario's steps from now on.
  void Play(const std::vector<ScenarioStep>& steps);
  // Whether the "quit" command has come.
  bool QuitRequested();

 private:
  using Clock = std::chrono::steady_clock;

  struct Outgoing {
    Clock::time_point due;
    std::string packet;
    bool hang_up_after = false;
    uint32_t away_ms = 0;  // with hang_up_after: the port stays away this long
  };

  struct Port {
    Port(PortSpec port_spec) : spec(std::move(port_spec)), printer(spec.model, spec.inks) {}
    PortSpec spec;
    Printer printer;
    int listener = -1;
    int connection = -1;
    std::string input;  // bytes the printer has taken and not yet read as requests
    std::deque<Outgoing> outgoing;
    std::optional<Clock::time_point> back_at;  // vanished: the socket returns then
    // The keys of the last status request: until a closing command the
    // printer sends its status again whenever it changes.
    std::optional<std::vector<std::string>> reporting;
    std::string last_reported;
  };

  struct ControlClient {
    int fd = -1;
    std::string pending;
  };

  struct TimedCommand {
    Clock::time_point due;
    std::string command;
  };

  void Serve();
  int NextTimeoutMs(Clock::time_point now) const;
  void AdvancePrinters(Clock::time_point now);
  void RunDueSteps(Clock::time_point now);
  void SendDue(Port& port, Clock::time_point now);
  void ReturnVanished(Port& port, Clock::time_point now);

  bool OpenListener(Port& port, std::string& error);
  void Accept(Port& port);
  void Receive(Port& port);
  void CloseConnection(Port& port, const char* why);
  void TakeWrite(Port& port, const uint8_t* payload, size_t length);
  void AnswerDeviceIdQuery(Port& port, const uint8_t* payload, size_t length);
  void ReadRequests(Port& port);
  void AnswerRequest(Port& port, std::string_view text);
  void ReportChanges(Port& port);
  void SendStatus(Port& port);
  void QueueData(Port& port, std::string_view bytes, Clock::time_point due);
  void QueueHangUp(Port& port, Clock::time_point due, uint32_t away_ms);
  void SendPacket(Port& port, std::string_view packet);

  void AcceptControl();
  void ReceiveControl(ControlClient& client);

  std::string RunCommand(std::string_view line);
  std::string Describe(const Port& port) const;

  void Log(const std::string& line);
  void LogBytes(const Port& port, const char* direction, std::string_view bytes);

  SimulatorOptions options_;
  std::mutex mutex_;
  std::vector<Port> ports_;
  std::vector<ControlClient> control_clients_;
  std::vector<TimedCommand> steps_;
  int control_listener_ = -1;
  int wake_[2] = {-1, -1};
  bool stopping_ = false;
  bool quit_ = false;
  bool started_ = false;
  Clock::time_point start_time_;
  Clock::time_point last_advance_;
  std::FILE* log_ = nullptr;
  std::thread thread_;
};

}  // namespace trsm::printersim
