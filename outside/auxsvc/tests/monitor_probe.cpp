// Appends its command-line tail as one line to <machine root>/probe.log, so a
// test can see what a started status monitor was given.
#include <platform/machine.h>
#include <platform/winmain.h>

#include <fstream>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  std::ofstream log(trsm::platform::MachineRoot() + "/probe.log", std::ios::app);
  log << (command_line ? command_line : "") << "\n";
  return log ? 0 : 1;
}
