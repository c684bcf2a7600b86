// statmon: the status monitor program.
#include "statmon_internal.h"

#include <platform/winmain.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  char module_file[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, module_file, sizeof module_file);
  std::string program_file(module_file);
  program_file = program_file.substr(program_file.find_last_of('\\') + 1);
  return trsm::statmon::RunStatusMonitor(instance, program_file, command_line ? command_line : "");
}
