// The working set-up record: what the job parameters and the decoded
// print-mode record mean for colour matching.
#include "cmatch_internal.h"

namespace cmatch {

using trsm::paramdb::PrintModeRecord;

WorkingSetup DeriveWorkingSetup(const JobParams& params, const PrintModeRecord& record) {
  WorkingSetup setup{};
  setup.params = params;
  setup.record = record;
  setup.black_balance_off = (record.flags & trsm::paramdb::kFlagBlackBalanceOff) != 0;
  setup.extended_profile = (record.flags & trsm::paramdb::kFlagExtendedProfile) != 0;
  setup.density_curve_mode = trsm::paramdb::DensityCurveMode(record.flags);

  bool manual = params.manual_adjustment != 0;
  setup.matching_method = manual ? params.matching_method : 0;
  setup.media_class = params.media_class;
  setup.correction_table = trsm::paramdb::CorrectionTableFor(record, setup.matching_method);
  setup.ink_table = record.ink_table;
  setup.colour_mode = params.rgb_output == 1 ? 3 : record.component_count;

  // The balances count only with manual adjustment and without the mode
  // switch of member 16; some print modes never balance black.
  if (manual && params.mode_switch == 0) {
    setup.balance[0] = params.cyan_balance;
    setup.balance[1] = params.magenta_balance;
    setup.balance[2] = params.yellow_balance;
    setup.balance[3] = params.black_balance;
  }
  if (setup.black_balance_off) setup.balance[3] = 0;
  setup.density = params.density;
  return setup;
}

}  // namespace cmatch
