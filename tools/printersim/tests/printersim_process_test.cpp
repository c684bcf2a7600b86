// The printersim program: its help, its command line, the registry entry it
// makes, a port reached through the platform, the control socket, the
// scenario and the log.
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <catalogue/status_requests.h>

#include "portcom/reply_framing.h"
#include "portcom/request_framing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Used to copy the parent's environment into the child.
extern char** environ;

namespace {

const std::string kProgram = TRSM_BUILT_PROGRAM("printersim");

// Starts the program with the test's root as TRSM_ROOT and sends its standard output and error to
// one file.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& root, const std::string& output) {
  std::vector<char*> argv;
  std::string program = kProgram;
  argv.push_back(program.data());
  // argv points into these copies, so they must stay alive until posix_spawn returns.
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = {"TRSM_ROOT=" + root};
  for (char** entry = environ; *entry; ++entry)
    if (std::string(*entry).rfind("TRSM_ROOT=", 0) != 0) environment.push_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output truncates the file, so each spawn starts with empty output. Standard error
  // appends to the same file.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int ExitCode(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal reports -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as empty text, so polling a log that does not exist yet just
// keeps waiting.
std::string Slurp(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// One control line and its answer, up to the "ok" or "error:" line.
std::string Control(const std::string& socket_path, const std::string& line) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    // Marker text makes a failed comparison show why it failed.
    return "(no connection)";
  }
  std::string request = line + "\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[512];
  // Answers can run over several lines before "ok". Reading stops at that line, at an error, or
  // when the peer closes.
  while (answer.find("ok\n") == std::string::npos && answer.find("error:") == std::string::npos) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

// Writes a status request to the port and answers the reply text.
std::string AskStatus(const char* port_name, std::string_view request_text) {
  // A share mode of 0 opens the port for this handle alone.
  HANDLE port = CreateFileA(port_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return "(open failed)";
  const auto request = trsm::catalogue::MakeStatusRequest(request_text);
  DWORD count = 0;
  WriteFile(port, request.command, request.count, &count, nullptr);
  // The read waits at most 3000 ms in all, and it ends sooner once 100 ms pass between bytes.
  COMMTIMEOUTS timeouts{100, 0, 3000, 0, 1000};
  SetCommTimeouts(port, &timeouts);
  uint8_t reply[1024];
  DWORD read = 0;
  ReadFile(port, reply, sizeof reply, &read, nullptr);
  // The closing command stops the printer from reporting changes after this request.
  WriteFile(port, trsm::portcom::kClosingCommandNl.data(), 16, &count, nullptr);
  CloseHandle(port);
  // AssembleReply joins the reply chunks in place and gives their length. The text is what follows
  // the first two bytes.
  size_t length = trsm::portcom::AssembleReply(std::span(reply, read));
  return length > 2 ? std::string(reinterpret_cast<char*>(reply) + 2, length - 2) : "(no reply)";
}

TEST(PrintersimProgramTest, HelpAndBadArgumentsAnswerAtOnce) {
  trsm::testing::ScopedMachine machine;
  const std::string output = machine.root() + "/out.txt";
  EXPECT_EQ(ExitCode(Spawn({"--help"}, machine.root(), output)), 0);
  EXPECT_NE(Slurp(output).find("usage: printersim --port"), std::string::npos);
  // A malformed port spec and having no arguments both exit with 2, while an unreadable scenario
  // exits with 1.
  EXPECT_EQ(ExitCode(Spawn({"--port", "LPT1"}, machine.root(), output)), 2);
  EXPECT_NE(Slurp(output).find("a port is NAME=SOCKET"), std::string::npos);
  EXPECT_EQ(ExitCode(Spawn({}, machine.root(), output)), 2);
  EXPECT_EQ(ExitCode(Spawn({"--port", "LPT1:=/x.sock", "--scenario", "/nonexistent.scn"}, machine.root(), output)), 1);
}

TEST(PrintersimProgramTest, ServesAPortTakesCommandsPlaysAScenarioAndLogs) {
  trsm::testing::ScopedMachine machine;
  const std::string root = machine.root();
  // The scenario is written before the program starts, so its 0 s step runs at start-up.
  std::ofstream(root + "/start.scn") << "0s ink-low cyan\n";
  pid_t simulator = Spawn({"--port", "LPT1:=" + root + "/lpt1.sock,model=PX-02", "--control", root + "/control.sock",
                           "--log", root + "/sim.log", "--register", "--scenario", root + "/start.scn"},
                          root, root + "/out.txt");
  ASSERT_GT(simulator, 0);
  // Waits for --register to make the platform map LPT1: to the socket.
  ASSERT_TRUE(trsm::testing::WaitUntil([&] { return trsm::platform::PortDevicePath("LPT1:") == root + "/lpt1.sock"; }));
  // Waits for the scenario step to run, so the status request below sees the ink warning.
  ASSERT_TRUE(trsm::testing::WaitUntil([&] { return Slurp(root + "/sim.log").find("scenario: ink-low cyan") != std::string::npos; }));

  EXPECT_EQ(AskStatus("LPT1:", "SSR=PID,DWS,DOC;"), "PID:0000;DWS:1511;DOC:0000,00,NO;");
  // With no @PORT, the command here goes to the only port.
  EXPECT_EQ(Control(root + "/control.sock", "paper-out"), "ok\n");
  EXPECT_EQ(AskStatus("LPT1:", "SSR=DOC;"), "DOC:0000,00,1000;");
  EXPECT_NE(Control(root + "/control.sock", "@LPT1: status").find("LPT1: device ID: MFG:Ulvar;MDL:PX-02;"),
            std::string::npos);
  EXPECT_EQ(Control(root + "/control.sock", "@LPT9: idle"), "error: no port LPT9:\n");
  EXPECT_EQ(Control(root + "/control.sock", "quit"), "ok\n");
  EXPECT_EQ(ExitCode(simulator), 0);

  const std::string log = Slurp(root + "/sim.log");
  // The request is logged in hex, starting with the ESC "[K" framing.
  EXPECT_NE(log.find("LPT1: > 1b 5b 4b 14 00 00 1e 00 12 53 53 52"), std::string::npos);
  // The same bytes are logged as text, with unprintable bytes shown as dots.
  EXPECT_NE(log.find("|.[K......SSR=PID,DWS,DOC;|"), std::string::npos);
  // This is the closing command sent by AskStatus.
  EXPECT_NE(log.find("LPT1: closing command SSR=NL;"), std::string::npos);
  EXPECT_NE(log.find("control: paper-out"), std::string::npos);
}

}  // namespace
