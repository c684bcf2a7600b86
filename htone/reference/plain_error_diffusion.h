// The plain definitions of the modulated-threshold (method 4) and
// coefficient-table (method 5) error diffusions: one pixel after another,
// each step written as the method states it, reading the same work block
// as the tuned kernels. They are the tests' oracle, and the library runs
// them instead of the tuned kernels when the machine's setting asks for it
// (see PlainKernelsWanted), to tell a kernel fault from a table fault.
#pragma once

#include "../ed_level_coefficients.h"
#include "../ed_modulated.h"

namespace trsm::htone {

// The plain kernel of one direction, in the tuned kernels' form.
ModKernelFn PlainModulatedKernel(bool left_to_right);
LcKernelFn PlainCoefficientKernel(bool left_to_right);

// HKEY_LOCAL_MACHINE "Software\TRSM\Halftoning" "PlainKernels" REG_DWORD
// non-zero: handles set up from now on take the plain kernels.
bool PlainKernelsWanted();

}  // namespace trsm::htone
