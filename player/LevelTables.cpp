// The output level tables, made from the chip's converter levels, the layout's weights, the
// output format and the master volume.

#include "player/LevelTables.h"

#include <cmath>

#include "player/DacTable.h"

namespace {

// Each row holds three pairs, one per voice, with the two sides of a voice next to each other. In
// every row but the first, either side adds up to 438.
const LayoutWeights Layouts[7] = {
    {255, 255, 255, 255, 255, 255}, {255, 13, 170, 170, 13, 255}, {255, 13, 13, 255, 170, 170},
    {170, 170, 255, 13, 13, 255},   {13, 255, 255, 13, 170, 170}, {170, 170, 13, 255, 255, 13},
    {13, 255, 170, 170, 255, 13},
};

}  // namespace

// The index is not checked, so callers must pass 0 to 6.
LayoutWeights StereoLayoutWeights(std::uint8_t layout) { return Layouts[layout]; }

CYmGlobals::LevelTableSet MakeLevelTables(const LevelRecipe& r) {
    using namespace CYmGlobals;
    const auto& w = r.Weights;
    double weight[6] = {double(w[0]), double(w[1]), double(w[2]), double(w[3]), double(w[4]), double(w[5])};
    std::int32_t weightSum;
    if (r.Channels == 2) {
        // Narrowing pulls a pair towards its mean and keeps its sum: 255 and 13 at 50 percent
        // become 194.5 and 73.5.
        if (r.WidthPercent < 100) {
            const double width = r.WidthPercent / 100.0;
            for (int voice = 0; voice < 3; ++voice) {
                const double centre = (weight[2 * voice] + weight[2 * voice + 1]) / 2;
                const double side = (weight[2 * voice] - weight[2 * voice + 1]) / 2 * width;
                weight[2 * voice] = centre + side;
                weight[2 * voice + 1] = centre - side;
            }
        }
        // Whole numbers at full width, so the tables are those of the layout itself.
        const double left = weight[ALeft] + weight[BLeft] + weight[CLeft];
        const double right = weight[ARight] + weight[BRight] + weight[CRight];
        // The louder side sets the divisor for both, which keeps the balance between them.
        weightSum = static_cast<std::int32_t>(std::lround(left > right ? left : right));
    } else {
        // With one channel, each voice's two weights are added into its left slot, and width plays
        // no part.
        weightSum = w[ALeft] + w[BLeft] + w[CLeft] + w[ARight] + w[BRight] + w[CRight];
        weight[ALeft] = w[ALeft] + w[ARight];
        weight[BLeft] = w[BLeft] + w[BRight];
        weight[CLeft] = w[CLeft] + w[CRight];
    }
    // All weights may be zero, and the integer division below must not divide by that.
    if (weightSum == 0) weightSum = 1;
    const std::int32_t fullScale = r.Bits == 8 ? 127 : 32767;
    // Multiplying first keeps the precision: 32767 * 255 / 438 gives 19076.
    const std::int32_t levelScale = fullScale * 255 / weightSum;

    const std::uint16_t* dac = r.Chip == ChipModel::Ay38910 ? CYmPlayer::AyDacTable : CYmPlayer::DacTable;
    LevelTableSet set;
    for (int t = 0; t < 6; ++t) {
        for (int i = 0; i < 32; ++i) {
            const double level = std::nearbyint(weight[t] * static_cast<double>(dac[i]) / 255.0);
            set.Table[t][i] = static_cast<std::int32_t>(std::nearbyint(level * levelScale / 65535.0));
        }
    }
    // 2^(V/Vmax) - 1 in extended precision: 0 when silent, exactly 1 at full volume.
    const double volumeFactor = static_cast<double>(std::exp(std::log(2.0L) * r.Volume / r.VolumeMax) - 1.0L);
    // At half volume the factor is about 0.414, so an entry of 19076 becomes 7902.
    for (auto& table : set.Table)
        for (auto& entry : table) entry = static_cast<std::int32_t>(std::nearbyint(entry * volumeFactor));
    // A clear bit silences both tables of its voice. The scale was fixed earlier from all voices,
    // so muting one does not make the others louder.
    for (int voice = 0; voice < 3; ++voice) {
        if (r.Voices & (1u << voice)) continue;
        for (int side = 0; side < 2; ++side)
            for (auto& entry : set.Table[2 * voice + side]) entry = 0;
    }
    return set;
}
