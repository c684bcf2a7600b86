// The plain definition of the light and dark pairs (method 6): both inks
// one column after another, each step written as the method states it,
// reading the same pair record as the tuned kernels. The tests' oracle,
// and run instead of the tuned kernels when the machine's setting asks for
// the plain kernels (see PlainKernelsWanted).
#pragma once

#include "../pair_binarization.h"

namespace trsm::htone {

PairKernelFn PlainPairKernel(bool left_to_right);

}  // namespace trsm::htone
