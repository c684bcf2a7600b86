// The language monitor stand-in's side of the port service during a job: it
// starts portcom for its port, owns <port>\COMtolm on which portcom answers,
// sends lmtoCOM records (take the port, job start, connection, status,
// release), and writes the job's bytes to the port while it holds it.
//
// Script commands (fields separated by "|"):
//   service|<name>                        start "<system directory>\portcom LM;<name>" and wait for its answer
//   com|<type>|<driver>|<port>[|<text>]   send a record on lmtoCOM (type decimal or 0x hex)
//   com-expect|<type>[|<ms>]              wait for that short message on COMtolm (10 s)
//   print|<port>|<file>                   write the file's bytes to the port, all of them or fail
#pragma once

#include <mailslot/slot_transport.h>

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace trsm::langmon {

class ServiceLink {
 public:
  // Owns <port>\COMtolm once the first port command needs it.
  explicit ServiceLink(std::string port) : port_(std::move(port)) {}

  // Runs one of the commands above; none when `fields` names another command.
  std::optional<bool> Run(const std::vector<std::string>& fields, std::ostream& out, std::ostream& errors);

 private:
  bool Own(std::ostream& errors);
  bool StartService(const std::vector<std::string>& fields, std::ostream& out, std::ostream& errors);
  bool Expect(long wanted, DWORD timeout_ms, std::ostream& out, std::ostream& errors);
  static bool Send(const std::vector<std::string>& fields, std::ostream& errors);
  static bool Print(const std::vector<std::string>& fields, std::ostream& out, std::ostream& errors);

  std::string port_;
  mailslot::ScopedHandle slot_;
};

}  // namespace trsm::langmon
