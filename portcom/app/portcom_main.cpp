// portcom: the port service. Started by the status monitor (SM), the
// language monitor (LM;<port>) or the LST client (LST); ends by itself one
// second after its last client interest is gone.
#include "portcom/app/command_line.h"
#include "portcom/app/service_program.h"
#include "portcom/printer_status_registry.h"

#include <platform/winmain.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR command_line, int /*show*/) {
  const auto parsed = trsm::portcom::ParseCommandLine(command_line, trsm::portcom::LookUpPortAlias);
  if (!parsed) return 0;
  trsm::portcom::PortServiceProgram program(*parsed);
  return program.Run(instance);
}
