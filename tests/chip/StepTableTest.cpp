// The band-limited step table compiled into the renderers is, to the bit, the one its definition
// gives, and has the shape a band-limited step must have.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "chip/StepTable.h"

namespace {

using CYmGlobals::StepPhases;
using CYmGlobals::StepTable;
using CYmGlobals::StepTaps;

TEST(StepTableTest, CompiledTableIsTheBuiltOneBitForBit) {
    const auto built = std::make_unique<StepTable>();
    CYmGlobals::BuildStepTable(*built);
    for (int r = 0; r <= StepPhases; ++r)
        for (int j = 0; j < StepTaps; ++j)
            ASSERT_EQ(std::memcmp(&built->Value[r][j], &CYmGlobals::BandLimitedSteps.Value[r][j], sizeof(float)), 0)
                << "value row " << r << ", entry " << j;
    for (int r = 0; r < StepPhases; ++r)
        for (int j = 0; j < StepTaps; ++j)
            ASSERT_EQ(std::memcmp(&built->Slope[r][j], &CYmGlobals::BandLimitedSteps.Slope[r][j], sizeof(float)), 0)
                << "slope row " << r << ", entry " << j;
}

// Every row rises to exactly 1 (a held level keeps its value), a step later in its sample reaches
// later samples, and the slopes lead from each row to the next.
TEST(StepTableTest, RowsSumToOneAndMoveLaterWithTheFraction) {
    const StepTable& t = CYmGlobals::BandLimitedSteps;
    double previousCentre = -1.0;
    for (int r = 0; r <= StepPhases; ++r) {
        float sum = 0.0f;
        double moment = 0.0;
        for (int j = 0; j < StepTaps; ++j) {
            sum += t.Value[r][j];
            moment += j * static_cast<double>(t.Value[r][j]);
        }
        EXPECT_NEAR(sum, 1.0f, 1e-6f) << "row " << r;
        EXPECT_GT(moment, previousCentre) << "row " << r;
        previousCentre = moment;
        if (r == StepPhases) continue;
        for (int j = 0; j < StepTaps; ++j) {
            EXPECT_EQ(t.Slope[r][j], t.Value[r + 1][j] - t.Value[r][j]) << "row " << r << ", entry " << j;
        }
    }
}

}  // namespace
