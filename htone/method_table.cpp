// The method table and the mapping from the print mode's method codes.
#include "dither_matrix.h"
#include "ed_level_coefficients.h"
#include "ed_method.h"
#include "ed_modulated.h"
#include "htone_internal.h"
#include "pair_binarization.h"

namespace trsm::htone {

const HtMethodTable kHtMethodTable = {
    {
        {kLineMethod, DitherInit, DitherBinary, DitherRelease, DitherExport, nullptr, nullptr},  // 0: dither matrix
        {kLineMethod, DitherInit, DitherBinary, DitherRelease, DitherExport, nullptr, nullptr},  // 1: the same
        {kLineMethod, EdInit, EdBinary, EdRelease, nullptr, nullptr, nullptr},  // 2: table-driven error diffusion
        {kLineMethod, EdInit, EdBinary, EdRelease, nullptr, nullptr, nullptr},  // 3: the same with the level swap
        {kLineMethod, ModInit, ModBinary, ModRelease, nullptr, nullptr, nullptr},  // 4: modulated threshold
        {kLineMethod, LcInit, LcBinary, LcRelease, nullptr, nullptr, nullptr},  // 5: coefficient table
        {kMultiComponentMethod, nullptr, nullptr, PairRelease, nullptr, PairComponentInit,
         PairComponentBinary},  // 6: light and dark pairs
    },
    kMethodCount,
};

int MethodIndexOfCode(int32_t method_code) {
  int32_t index;
  switch (method_code) {
    case 0:
    case 256: index = 0; break;
    case 1: index = 2; break;
    case 2: index = 1; break;
    case 3: index = 3; break;
    case 5: index = 4; break;
    case 7: index = 5; break;
    default:
      if (method_code < 300) return HT2_ERR_INVALID;
      index = method_code - 300;
  }
  return index < kMethodCount ? index : HT2_ERR_INVALID;
}

}  // namespace trsm::htone
