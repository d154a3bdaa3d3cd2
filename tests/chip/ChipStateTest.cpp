// The chip's state list: a snapshot holds every variable of it and gives each back exactly, and the
// per-voice views name the voices' own flags.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "chip/CYmGlobals.h"

namespace {

using namespace CYmGlobals;

// Fills a variable with values made from `seed`, different for every variable and element.
struct Filler {
    std::uint32_t seed;
    template <class T>
    void operator()(T& value) {
        seed = seed * 1103515245u + 12345u;
        if constexpr (std::is_same_v<T, bool>) {
            value = (seed >> 16) & 1;
        } else if constexpr (std::is_same_v<T, Routine>) {
            static const Routine routines[] = {EnvSawUp, EnvTriangleDown, EnvUpHoldHigh, EnvDownHoldLow};
            value = routines[(seed >> 16) & 3];
        } else {
            value = static_cast<T>(seed >> 8);
        }
    }
    template <class T, std::size_t N>
    void operator()(T (&values)[N]) {
        for (T& v : values) (*this)(v);
    }
};

// Changes a variable to a value it did not hold, every element of it.
struct Flipper {
    template <class T>
    void operator()(T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            value = !value;
        } else if constexpr (std::is_same_v<T, Routine>) {
            value = value == EnvSawUp ? EnvSawDown : EnvSawUp;
        } else {
            value = static_cast<T>(~value);
        }
    }
    template <class T, std::size_t N>
    void operator()(T (&values)[N]) {
        for (T& v : values) (*this)(v);
    }
};

// Fills every listed variable of the chip from one seed.
void FillChip(std::uint32_t seed) {
    Filler fill{seed};
#define VX_FILL(type, name, extent, start) fill(name);
    VX_CHIP_STATE(VX_FILL)
#undef VX_FILL
}

// Moves every listed variable of the chip away from what it holds.
void FlipChip() {
    Flipper flip;
#define VX_FLIP(type, name, extent, start) flip(name);
    VX_CHIP_STATE(VX_FLIP)
#undef VX_FLIP
}

template <class T>
bool SameState(const T& a, const T& b) {
    return a == b;
}

template <class T, std::size_t N>
bool SameState(const T (&a)[N], const T (&b)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

TEST(ChipStateTest, ASnapshotGivesBackEveryVariableOfTheList) {
    const NoiseSource noiseBefore = SaveNoise();
    FillChip(1);
    SeedNoise(5);
    ChipSnapshot saved;
    SaveChipSnapshot(saved);
#define VX_CHECK_SAVED(type, name, extent, start) EXPECT_TRUE(SameState(saved.name, name)) << #name;
    VX_CHIP_STATE(VX_CHECK_SAVED)
#undef VX_CHECK_SAVED

    // Every variable moves away from what was saved, so a variable the restore misses shows.
    FlipChip();
    SeedNoise(6);
#define VX_CHECK_MOVED(type, name, extent, start) ASSERT_FALSE(SameState(name, saved.name)) << #name;
    VX_CHIP_STATE(VX_CHECK_MOVED)
#undef VX_CHECK_MOVED

    RestoreChipSnapshot(saved);
#define VX_CHECK_RESTORED(type, name, extent, start) EXPECT_TRUE(SameState(name, saved.name)) << #name;
    VX_CHIP_STATE(VX_CHECK_RESTORED)
#undef VX_CHECK_RESTORED
    EXPECT_TRUE(SaveNoise() == saved.Noise);
    ChipSnapshot again;
    SaveChipSnapshot(again);
    EXPECT_TRUE(again == saved);

    RestoreNoise(noiseBefore);
    ResetRegisters();
}

TEST(ChipStateTest, TheVoiceViewsAreTheVoicesNamedFlags) {
    bool* const tone[3] = {&ToneOnA, &ToneOnB, &ToneOnC};
    bool* const noise[3] = {&NoiseOnA, &NoiseOnB, &NoiseOnC};
    bool* const fixed[3] = {&FixedVolA, &FixedVolB, &FixedVolC};
    for (int voice = 0; voice < 3; ++voice) {
        SCOPED_TRACE(voice);
        EXPECT_EQ(ToneOn[voice], tone[voice]);
        EXPECT_EQ(NoiseOn[voice], noise[voice]);
        EXPECT_EQ(FixedVol[voice], fixed[voice]);

        // The voice's volume write sets its register and its flag and leaves the others alone.
        ResetRegisters();
        WriteVol(voice, 0x1A);
        for (int other = 0; other < 3; ++other) {
            EXPECT_EQ(Regs[8 + other], other == voice ? 0x1A : 0);
            EXPECT_EQ(*fixed[other], other != voice);
        }
    }
    ResetRegisters();
}

}  // namespace
