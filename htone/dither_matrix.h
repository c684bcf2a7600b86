// Ordered dither with an 8 x 8 threshold matrix (methods 0 and 1): the
// method's operations, and the inverse tone curve that carries thresholds
// from the 12-bit tone scale back into input-byte units.
#pragma once

#include "htone_internal.h"

#include <cstdint>

namespace trsm::htone {

inline constexpr int kInverseCurveEntries = 4096;

// G[j]: the highest input level whose curve value has been reached at j.
void BuildInverseCurve(const int16_t (&curve)[256], uint8_t (&inverse)[kInverseCurveEntries]);

int DitherInit(const HtComponentSetup* setup, void** work);
int DitherBinary(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t line, int32_t step,
                 void** work);
int DitherExport(void* destination, void** work);
int DitherRelease(void** work);

}  // namespace trsm::htone
