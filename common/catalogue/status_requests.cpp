// The ten status request records, checked against their counts when
// compiled. Records 7 and 8 belong to no model of the catalogue but are kept.
#include "catalogue_internal.h"

namespace trsm::catalogue {

constexpr StatusRequest kStatusRequests[kStatusRequestCount] = {
    MakeStatusRequest("SSR=PID,CHD,DBS,DWS,DOC,DSC,LVR,HCU,DJS;"),
    MakeStatusRequest("SSR=PID,CHD,CIL,DJS,DBS,DWS,DOC,DSC,LVR,HCU;"),
    MakeStatusRequest("SSR=PID,CHD,CIL,DJS,DBS,DWS,DOC,DSC,LVR,HCU,TNK;"),
    MakeStatusRequest("SSR=PID,CHD,DBS,DWS,DOC,DSC,LVR,HCU,DJS,CIR;"),
    MakeStatusRequest("SSR=PID,CIL,DJS,DBS,CHD,DWS,DOC,DSC;"),
    MakeStatusRequest("SSR=PID,CHD,CIL,TNK,DJS,DBS,DWS,DOC,DSC,REG;"),
    MakeStatusRequest("SSR=PID,CHD,DJS,DBS,DWS,DOC,DSC,HCU,CIR;"),
    MakeStatusRequest("SSR=PID,CHD,DJS,DBS,DWS,DOC,DSC,HCU;"),
    MakeStatusRequest("SSR=PID,CHD,DJS,DBS,DWS,DOC,DSC,LVR;"),
    MakeStatusRequest("SSR=PID,CHD,CTK,CIL,TNK,DJS,DBS,DWS,DOC,DSC,LVR;"),
};

namespace {

constexpr uint32_t kExpectedCounts[kStatusRequestCount] = {49, 53, 57, 53, 45, 53, 49, 45, 45, 57};

constexpr bool CountsAsListed() {
  for (int i = 0; i < kStatusRequestCount; ++i)
    if (kStatusRequests[i].count != kExpectedCounts[i]) return false;
  return true;
}
static_assert(CountsAsListed(), "every request record has the count listed for it");

// Record 1: n = 44 (0x2C) little-endian, text length + 2 = 42 (0x2A) big-endian.
static_assert(kStatusRequests[0].command[3] == 0x2C && kStatusRequests[0].command[4] == 0x00);
static_assert(kStatusRequests[0].command[7] == 0x00 && kStatusRequests[0].command[8] == 0x2A);
static_assert(kStatusRequests[0].command[49] == 0 && kStatusRequests[0].command[48] == ';');

}  // namespace

const StatusRequest* StatusRequestRecord(int number) {
  if (number < 1 || number > kStatusRequestCount) return nullptr;
  return &kStatusRequests[number - 1];
}

}  // namespace trsm::catalogue
