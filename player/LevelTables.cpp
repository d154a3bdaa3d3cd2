// The output level tables: the chip's output curve, the stereo layout, the output format and the
// master volume folded into six tables of 32 entries, built aside and then handed over whole.

#include <cmath>

#include "chip/ChipTurn.h"
#include "player/DacTable.h"
#include "player/Renderer.h"

namespace {

// Weights A-left, A-right, B-left, B-right, C-left, C-right of the seven stereo layouts.
const std::uint8_t StereoLayouts[7][6] = {
    {255, 255, 255, 255, 255, 255}, {255, 13, 170, 170, 13, 255}, {255, 13, 13, 255, 170, 170},
    {170, 170, 255, 13, 13, 255},   {13, 255, 255, 13, 170, 170}, {170, 170, 13, 255, 255, 13},
    {13, 255, 170, 170, 255, 13},
};

}  // namespace

void SongRenderer::BuildLevelTables() {
    const CYmGlobals::ChipTurn turn(*Seat);
    using namespace CYmGlobals;
    const std::int32_t left = PanAL + PanBL + PanCL;
    const std::int32_t right = PanAR + PanBR + PanCR;
    std::int32_t weight[6] = {PanAL, PanAR, PanBL, PanBR, PanCL, PanCR};
    std::int32_t weightSum;
    if (Time.Channels == 2) {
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

void SongRenderer::SetStereoLayout(std::uint8_t mode) {
    const std::uint8_t layout = mode & 127;
    if (layout < RenderLimits::Layouts) {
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

void SongRenderer::SetVoiceMask(unsigned mask) {
    VoicesHeard = static_cast<std::uint8_t>(mask & RenderLimits::AllVoices);
    BuildLevelTables();
}

void SongRenderer::SetChip(std::optional<ChipModel> chip) {
    ChipOverride = chip;
    BuildLevelTables();
}

void SongRenderer::SetVolume(std::uint8_t volume) {
    Volume = volume;
    BuildLevelTables();
}
