// The output level tables: the chip's output curve, the stereo layout, the output format and the
// master volume folded into six tables of 32 entries, built aside and then handed over whole.

#include <cmath>

#include "chip/ChipTurn.h"
#include "player/CYmPlayer.h"

namespace CYmPlayer {

// Output of the YM2149's converter for level indices 0..31, as a fraction of 65,535.
extern const std::uint16_t DacTable[32] = {
    0,    0,    190,  286,  375,   470,   560,   664,   866,   1130,  1515,  1803,  2253,  2848,  3351,  3862,
    4844, 6058, 7290, 8559, 10474, 12878, 15297, 17787, 21500, 26172, 30866, 35676, 42664, 50986, 58842, 65535,
};

// The AY-3-8910's converter: 16 measured levels, each taken by two neighbouring indices (a fixed
// volume v reads index 2v + 1, an envelope step i index i).
extern const std::uint16_t AyDacTable[32] = {
    0,    0,    655,  655,  947,   947,   1380,  1380,  2012,  2012,  2985,  2985,  4227,  4227,  7036,  7036,
    8296, 8296, 13434, 13434, 19150, 19150, 24434, 24434, 32278, 32278, 41636, 41636, 52794, 52794, 65535, 65535,
};

}  // namespace CYmPlayer

namespace {

// Weights A-left, A-right, B-left, B-right, C-left, C-right of the seven stereo layouts.
const std::uint8_t StereoLayouts[7][6] = {
    {255, 255, 255, 255, 255, 255}, {255, 13, 170, 170, 13, 255}, {255, 13, 13, 255, 170, 170},
    {170, 170, 255, 13, 13, 255},   {13, 255, 255, 13, 170, 170}, {170, 170, 13, 255, 255, 13},
    {13, 255, 170, 170, 255, 13},
};

}  // namespace

void CYmEngine::BuildLevelTables() {
    const CYmGlobals::ChipTurn turn(*Seat);
    using namespace CYmGlobals;
    const std::int32_t left = PanAL + PanBL + PanCL;
    const std::int32_t right = PanAR + PanBR + PanCR;
    std::int32_t weight[6] = {PanAL, PanAR, PanBL, PanBR, PanCL, PanCR};
    std::int32_t weightSum;
    if (Channels == 2) {
        weightSum = left > right ? left : right;
    } else {
        weightSum = left + right;
        weight[ALeft] = PanAL + PanAR;
        weight[BLeft] = PanBL + PanBR;
        weight[CLeft] = PanCL + PanCR;
    }
    if (weightSum == 0) weightSum = 1;
    const std::int32_t fullScale = BitsPerSample == 8 ? 127 : 32767;
    const std::int32_t levelScale = fullScale * 255 / weightSum;

    const std::uint16_t* dac = ChipInEffect() == ChipModel::Ay38910 ? CYmPlayer::AyDacTable : CYmPlayer::DacTable;
    LevelTableSet set;
    for (int t = 0; t < 6; ++t) {
        for (int i = 0; i < 32; ++i) {
            const double level = std::nearbyint(weight[t] * static_cast<double>(dac[i]) / 255.0);
            set.Table[t][i] = static_cast<std::int32_t>(std::nearbyint(level * levelScale / 65535.0));
        }
    }
    // 2^(V/Vmax) - 1 in extended precision: 0 when silent, exactly 1 at full volume.
    const double volumeFactor = static_cast<double>(std::exp(std::log(2.0L) * Volume / VolumeMax) - 1.0L);
    for (auto& table : set.Table)
        for (auto& entry : table) entry = static_cast<std::int32_t>(std::nearbyint(entry * volumeFactor));
    // A voice left out is heard at level 0 on both sides; the chip itself plays it on.
    for (int voice = 0; voice < 3; ++voice) {
        if (VoicesHeard & (1u << voice)) continue;
        for (int side = 0; side < 2; ++side)
            for (auto& entry : set.Table[2 * voice + side]) entry = 0;
    }

    PublishLevelTables(set);
}

void CYmEngine::SetStereoLayout(std::uint8_t mode) {
    const std::uint8_t layout = mode & 127;
    if (layout < 7) {
        const std::uint8_t* w = StereoLayouts[layout];
        PanAL = w[0];
        PanAR = w[1];
        PanBL = w[2];
        PanBR = w[3];
        PanCL = w[4];
        PanCR = w[5];
    }
    BuildLevelTables();
}

void CYmEngine::SetVoiceMask(unsigned mask) {
    VoicesHeard = static_cast<std::uint8_t>(mask & AllVoices);
    BuildLevelTables();
}

void CYmEngine::SetChip(std::optional<ChipModel> chip) {
    ChipOverride = chip;
    BuildLevelTables();
}

void CYmEngine::SetVolume(std::uint8_t volume) {
    Volume = volume;
    BuildLevelTables();
}
