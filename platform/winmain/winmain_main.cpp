// main() of every program with a WinMain.
#include <platform/module.h>
#include <platform/winmain.h>

int main(int argc, char** argv) {
  trsm::platform::SetProgramArguments(argc, argv);
  return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(trsm::platform::ProgramCommandTail()),
                 SW_SHOWDEFAULT);
}
