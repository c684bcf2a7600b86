// The plain definition of table-driven error diffusion (methods 2 and 3):
// one pixel after another, each step as the method states it, reading the
// quantisation table and the tone curve of the work block rather than the
// kernels' prepared tables. The tests' oracle, and run instead of the
// tuned kernels when the machine's setting asks for the plain kernels (see
// PlainKernelsWanted).
#pragma once

#include "../ed_method.h"

namespace trsm::htone {

// The plain kernel for 1, 2 or 4 output bits and a direction (0 right to
// left, 1 left to right); null for other bit counts.
EdKernelFn PlainTableKernel(int32_t bits, int direction);

}  // namespace trsm::htone
