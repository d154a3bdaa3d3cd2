#pragma once
// The output level tables: the chip's output curve, the stereo layout, the output format and the
// master volume folded into six tables of 32 entries.

#include <array>
#include <cstdint>

#include "chip/CYmGlobals.h"
#include "player/SongRecords.h"

// Weights A-left, A-right, B-left, B-right, C-left, C-right of a stereo layout (below
// RenderLimits::Layouts).
using LayoutWeights = std::array<std::uint8_t, 6>;
LayoutWeights StereoLayoutWeights(std::uint8_t layout);

// What the tables are made from.
struct LevelRecipe {
    LayoutWeights Weights{};
    std::int32_t Channels = 2;
    std::uint8_t Bits = 16;
    ChipModel Chip = ChipModel::Ym2149;
    std::uint8_t Volume = 255;
    std::uint8_t VolumeMax = 255;
    unsigned Voices = RenderLimits::AllVoices;  // a voice left out is heard at level 0 on both sides
};

CYmGlobals::LevelTableSet MakeLevelTables(const LevelRecipe& recipe);
