// The program entry point of a window program. Link trsm::winmain: its main()
// records the arguments and calls WinMain with the command-line tail.
#pragma once

#include <platform/types.h>

#define SW_SHOWDEFAULT 10

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show);
