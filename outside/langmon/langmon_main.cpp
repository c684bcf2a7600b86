// trsm-langmon: plays the language monitor against statmon in the machine
// root named by TRSM_ROOT.
//
//   trsm-langmon <port> <command>...        commands as arguments
//   trsm-langmon <port> -f <script file>    commands from a file
// The commands are those of langmon_script.h. Exit code 0 when every
// command succeeded, 1 when one failed, 2 for a bad command line.
#include "langmon_script.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: trsm-langmon <port> <command>... | trsm-langmon <port> -f <script>\n";
    return 2;
  }
  std::vector<std::string> commands;
  if (std::string(argv[2]) == "-f") {
    std::ifstream script(argc > 3 ? argv[3] : "");
    if (!script) {
      std::cerr << "cannot read the script\n";
      return 2;
    }
    for (std::string line; std::getline(script, line);) commands.push_back(line);
  } else {
    commands.assign(argv + 2, argv + argc);
  }
  trsm::langmon::LangmonSession session(argv[1]);
  if (!session.valid()) {
    std::cerr << "cannot own the smtolm channel of " << argv[1] << "\n";
    return 1;
  }
  return trsm::langmon::RunScript(session, commands, std::cout, std::cerr) ? 0 : 1;
}
