// The stand-in's little script: one command per line (or per program
// argument), fields separated by "|":
//   start|<statmon command line>     start statmon as the language monitor does
//   expect|<type>[|<ms>]             wait for that short message on smtolm (10 s)
//   listen|<ms>                      print whatever arrives for that long
//   job|<type>|<driver>|<port>[|<text>]   send a record on lmtosm (type decimal or 0x hex)
//   close                            post the close command to statmon's window
//   wait-exit[|<ms>]                 wait for the started statmon to end (10 s)
//   sleep|<ms>
// and the port service commands of langmon_service_link.h.
// Blank lines and lines starting with "#" are skipped. Every arrival is
// printed as a line; a failed command stops the script.
#pragma once

#include "langmon_session.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace trsm::langmon {

// Runs the commands in order; false (with the reason on `errors`) at the
// first one that fails or cannot be read.
bool RunScript(LangmonSession& session, const std::vector<std::string>& commands, std::ostream& out,
               std::ostream& errors);

}  // namespace trsm::langmon
