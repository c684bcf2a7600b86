// Running the stand-in's script against statmon.
#include "langmon_script.h"
#include "langmon_service_link.h"
#include "script_arguments.h"

#include <cstdlib>
#include <ostream>
#include <sstream>

namespace trsm::langmon {
namespace {

// Fields are split at every "|" and kept in order, including empty fields between two bars.
std::vector<std::string> Fields(const std::string& command) {
  std::vector<std::string> fields;
  std::stringstream stream(command);
  std::string field;
  while (std::getline(stream, field, '|')) fields.push_back(field);
  // std::getline yields nothing after a final bar, so the empty last field is added here:
  // "job|1|d|p|" gives five fields with the fifth empty, not four.
  if (!command.empty() && command.back() == '|') fields.emplace_back();
  return fields;
}

bool Expect(LangmonSession& session, const std::vector<std::string>& fields, std::ostream& out,
            std::ostream& errors) {
  long wanted = 0;
  // The wanted type may be decimal or 0x hex. A missing or unreadable type fails before anything
  // is read.
  if (fields.size() < 2 || !Number(fields[1], wanted)) return (errors << "expect needs a type\n"), false;
  const DWORD timeout = WaitArgument(fields, 2);
  const DWORD start = GetTickCount();
  for (;;) {
    // Tick differences are unsigned, so they stay right across a counter wrap. Once the wait is
    // used up the next call gets 0, which still takes a message that is already waiting.
    DWORD spent = GetTickCount() - start;
    auto arrival = session.NextArrival(spent >= timeout ? 0 : timeout - spent);
    if (!arrival) return (errors << "no " << wanted << " on " << session.port() << "\n"), false;
    // Every arrival is printed, including arrivals of other types, which are then passed over.
    out << DescribeArrival(*arrival) << std::endl;
    if (arrival->type == wanted) return true;
  }
}

void Listen(LangmonSession& session, DWORD duration_ms, std::ostream& out) {
  const DWORD start = GetTickCount();
  // Each wait is the time left, so the whole listen lasts about duration_ms; a duration of 0 reads
  // nothing.
  for (DWORD spent = 0; spent < duration_ms; spent = GetTickCount() - start)
    if (auto arrival = session.NextArrival(duration_ms - spent)) out << DescribeArrival(*arrival) << std::endl;
}

bool Job(const std::vector<std::string>& fields, std::ostream& errors) {
  long type = 0;
  if (fields.size() < 4 || !Number(fields[1], type)) return (errors << "job needs a type, driver and port\n"), false;
  // Without a fifth field the record carries no text and no NUL.
  const std::string text = fields.size() > 4 ? fields[4] : std::string();
  if (LangmonSession::SendJobRecord(static_cast<int16_t>(type), fields[2], fields[3], text)) return true;
  errors << "statmon's lmtosm is not there\n";
  return false;
}

bool RunCommand(LangmonSession& session, ServiceLink& link, const std::string& command, std::ostream& out,
                std::ostream& errors) {
  const std::vector<std::string> fields = Fields(command);
  // RunScript skips empty commands, and Fields gives at least one field for any other command, so
  // fields[0] exists.
  const std::string& verb = fields[0];
  // Port service commands are tried first. A value means the link knew the verb, and the verbs
  // below are reached only when it did not.
  if (auto done = link.Run(fields, out, errors)) return *done;
  if (verb == "start") {
    // The tail is everything after the first bar, so bars inside statmon's own command line
    // survive: "start|LPT1:|x" passes "LPT1:|x".
    const std::string tail = fields.size() > 1 ? command.substr(command.find('|') + 1) : std::string();
    // The comma expression writes the reason and yields false.
    return session.StartMonitor(tail) || (errors << "cannot start statmon\n", false);
  }
  if (verb == "expect") return Expect(session, fields, out, errors);
  if (verb == "listen") {
    Listen(session, WaitArgument(fields, 1), out);
    return true;
  }
  if (verb == "job") return Job(fields, errors);
  if (verb == "close") return LangmonSession::CloseMonitor() || (errors << "no statmon window\n", false);
  if (verb == "wait-exit") {
    auto code = session.WaitMonitorExit(WaitArgument(fields, 1));
    if (!code) return (errors << "statmon did not end\n"), false;
    out << "statmon ended " << *code << std::endl;
    return true;
  }
  if (verb == "sleep") {
    Sleep(WaitArgument(fields, 1));
    return true;
  }
  errors << "unknown command: " << command << "\n";
  return false;
}

}  // namespace

bool RunScript(LangmonSession& session, const std::vector<std::string>& commands, std::ostream& out,
               std::ostream& errors) {
  // One link serves the whole script, so the COMtolm channel it owns stays open from command to
  // command.
  ServiceLink link(session.port());
  for (const std::string& command : commands) {
    if (command.empty() || command[0] == '#') continue;
    // The script stops at the first failing command, and later commands are not run.
    if (!RunCommand(session, link, command, out, errors)) return false;
  }
  return true;
}

}  // namespace trsm::langmon
