// The band-limited step table, worked out when the program was built.

#include "chip/StepTable.h"

namespace CYmGlobals {

const StepTable BandLimitedSteps = {
#include "chip/StepTableData.inc"
};

}  // namespace CYmGlobals
