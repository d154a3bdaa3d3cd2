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
    // Stereo width in percent: 100 the weights as they are; below, each voice keeps its centre
    // part, (left + right) / 2, and its side part, (left - right) / 2, shrinks in proportion.
    std::uint8_t WidthPercent = 100;
    std::int32_t Channels = 2;
    std::uint8_t Bits = 16;
    ChipModel Chip = ChipModel::Ym2149;
    std::uint8_t Volume = 255;
    std::uint8_t VolumeMax = 255;
    unsigned Voices = RenderLimits::AllVoices;  // a voice left out is heard at level 0 on both sides
};

CYmGlobals::LevelTableSet MakeLevelTables(const LevelRecipe& recipe);
