// The renderers skip over quiet stretches; here they run beside the plain tick-by-tick (and
// sample-by-sample) definition on long random register sequences, with the same noise draws,
// and every stored value and the whole chip state after every call must agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ChipState.h"
#include "chip/RenderShared.h"
#include "ReferenceRenderers.h"

namespace {

using namespace CYmGlobals;

struct RegisterOp {
    enum Kind { Store, Mixer, VolA, VolB, VolC, Shape } kind;
    std::uint8_t reg;
    std::uint8_t value;
};

struct Frame {
    std::vector<RegisterOp> ops;
    bool addStep;          // add a 32.32 step as the effect songs do, else set the whole part
    std::uint64_t length;  // whole part to set, or the 32.32 step to add
};

struct Scenario {
    std::uint32_t ticksPerSample;
    std::uint32_t capacity;
    std::vector<Frame> frames;
    LevelTableSet tables;
};

std::uint8_t PickPeriodByte(std::mt19937_64& rng, bool high) {
    switch (rng() % 6) {
    case 0:
        return 0;
    case 1:
        return high ? 0 : 1;
    case 2:
        return static_cast<std::uint8_t>(rng() % 4);
    case 3:
        return high ? static_cast<std::uint8_t>(rng() % 16) : static_cast<std::uint8_t>(rng());
    case 4:
        return static_cast<std::uint8_t>(rng());  // beyond the 12 bits the sequencer keeps
    default:
        return high ? 0 : static_cast<std::uint8_t>(rng() % 40);
    }
}

Scenario MakeScenario(std::uint64_t seed, std::uint32_t valuesPerSample) {
    std::mt19937_64 rng(seed);
    Scenario s;
    const std::uint32_t clocks[] = {329426, 371519, 185760, 557279, 5u << 16, 1u << 16};
    s.ticksPerSample = rng() % 3 ? clocks[rng() % 6] : static_cast<std::uint32_t>(65536 + rng() % (65536 * 11));
    s.capacity = valuesPerSample * static_cast<std::uint32_t>(1 + rng() % 700);
    // Signed entries; in some runs so large that the sums over a sample wrap around.
    const bool huge = seed % 3 == 0;
    for (auto& table : s.tables.Table)
        for (auto& entry : table)
            entry = huge ? static_cast<std::int32_t>(static_cast<std::uint32_t>(rng()))
                         : static_cast<std::int32_t>(rng() % 40001) - 20000;

    for (int f = 0; f < 250; ++f) {
        Frame frame;
        const int count = static_cast<int>(rng() % 9);
        for (int i = 0; i < count; ++i) {
            RegisterOp op{RegisterOp::Store, 0, 0};
            switch (rng() % 12) {
            case 0:
            case 1:
            case 2: {
                const int ch = static_cast<int>(rng() % 3);
                op = {RegisterOp::Store, static_cast<std::uint8_t>(2 * ch), PickPeriodByte(rng, false)};
                frame.ops.push_back(op);
                op = {RegisterOp::Store, static_cast<std::uint8_t>(2 * ch + 1), PickPeriodByte(rng, true)};
                break;
            }
            case 3:
                op = {RegisterOp::Store, 6, static_cast<std::uint8_t>(rng() % 4 ? rng() % 32 : rng() % 3)};
                break;
            case 4: {
                // Often with the noise shut off on every channel, where the noise is drawn lazily.
                const auto value = static_cast<std::uint8_t>(rng());
                op = {RegisterOp::Mixer, 7, static_cast<std::uint8_t>(rng() % 2 ? value | 0x38 : value)};
                break;
            }
            // Fixed levels more often than not, so that the envelope often goes unheard.
            case 5:
                op = {RegisterOp::VolA, 8, static_cast<std::uint8_t>(rng() % 3 ? rng() % 16 : rng() % 32)};
                break;
            case 6:
                op = {RegisterOp::VolB, 9, static_cast<std::uint8_t>(rng() % 3 ? rng() % 16 : rng() % 32)};
                break;
            case 7:
                op = {RegisterOp::VolC, 10, static_cast<std::uint8_t>(rng() % 3 ? rng() % 16 : rng() % 32)};
                break;
            case 8:
                op = {RegisterOp::Store, static_cast<std::uint8_t>(8 + rng() % 3),
                      static_cast<std::uint8_t>(rng() % 16)};
                break;
            case 9:
                op = {RegisterOp::Store, 11, PickPeriodByte(rng, false)};
                frame.ops.push_back(op);
                op = {RegisterOp::Store, 12, static_cast<std::uint8_t>(rng() % 3 ? 0 : rng() % 4)};
                break;
            default:
                op = {RegisterOp::Shape, 13, static_cast<std::uint8_t>(rng() % 8 ? rng() % 16 : rng())};
                break;
            }
            frame.ops.push_back(op);
        }
        frame.addStep = rng() % 2 == 0;
        if (frame.addStep) {
            frame.length = ((rng() % 700) << 32) | (rng() & 0xFFFFFFFFu);
        } else {
            frame.length = rng() % 10 ? 1 + rng() % 6000 : rng() % 3;  // a frame of 0 still renders a unit
        }
        s.frames.push_back(frame);
    }
    return s;
}

void Apply(const RegisterOp& op) {
    switch (op.kind) {
    case RegisterOp::Store:
        Regs[op.reg] = op.value;
        break;
    case RegisterOp::Mixer:
        WriteMixer(op.value);
        break;
    case RegisterOp::VolA:
        WriteVolA(op.value);
        break;
    case RegisterOp::VolB:
        WriteVolB(op.value);
        break;
    case RegisterOp::VolC:
        WriteVolC(op.value);
        break;
    case RegisterOp::Shape:
        WriteEnvShape(op.value);
        break;
    }
}

// Renderer under test, chosen per test case.
Routine Current = nullptr;
bool IsWide() {
    return Current == RenderTick16Stereo || Current == RenderTick16Mono || Current == RenderSample16Stereo ||
           Current == RenderSample16Mono;
}
bool IsStereo() {
    return Current == RenderTick16Stereo || Current == RenderTick8Stereo || Current == RenderSample16Stereo ||
           Current == RenderSample8Stereo;
}
std::uint8_t Buffer[65280];

struct RunResult {
    std::vector<std::uint8_t> output;  // every value stored, buffer after buffer
    std::vector<ChipState> states;     // after every render call
};

template <typename Render>
RunResult RunScenario(const Scenario& s, std::uint64_t noiseSeed, Render render) {
    RunResult result;
    ResetRegisters();
    TicksPerSample = s.ticksPerSample;
    ClearGenerators(Buffer);
    BufferCapacity = s.capacity;
    SamplesInBuffer = 0;
    SeedNoise(noiseSeed);
    const std::size_t bytesPerValue = IsWide() ? 2 : 1;
    auto flush = [&] {
        result.output.insert(result.output.end(), Buffer, Buffer + SamplesInBuffer * bytesPerValue);
        SamplesInBuffer = 0;
    };
    for (const Frame& frame : s.frames) {
        for (const RegisterOp& op : frame.ops) Apply(op);
        if (frame.addStep) {
            FrameDue += frame.length;
            if ((FrameDue >> 32) == 0) continue;
        } else {
            FrameDue = (frame.length << 32) | (FrameDue & 0xFFFFFFFFu);
        }
        render();
        result.states.push_back(ChipState::Take());
        while (FramePending) {
            flush();
            FramePending = false;
            render();
            result.states.push_back(ChipState::Take());
        }
        if (SamplesInBuffer == BufferCapacity) flush();
    }
    flush();
    return result;
}

class FastRenderersTest : public ::testing::TestWithParam<Routine> {};

TEST_P(FastRenderersTest, EveryValueEqualsThePlainDefinition) {
    Current = GetParam();
    SampleRenderer = Current;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        const Scenario s = MakeScenario(seed, IsStereo() ? 2 : 1);
        PublishLevelTables(s.tables);
        const RunResult fast = RunScenario(s, seed, [] { Current(); });
        const RunResult plain = RunScenario(s, seed, [] { Reference::RenderLike(Current); });
        ASSERT_EQ(fast.states.size(), plain.states.size());
        for (std::size_t i = 0; i < fast.states.size(); ++i) {
            ASSERT_EQ(fast.states[i], plain.states[i]) << "after render call " << i;
        }
        ASSERT_EQ(fast.output.size(), plain.output.size());
        EXPECT_TRUE(fast.output == plain.output);
        // The sequences are long enough to mean something.
        EXPECT_GT(fast.output.size(), 20000u);
    }
}

// The silent renderers against the sounding ones they stand in for, with one value per sample so
// that both count the same: after every call the chip, the sample clock and the frame countdown
// agree. Only the sums of a sample left open at a frame's end are not kept, since nothing is heard.
TEST(SilentRenderersTest, MoveTheChipAsTheSoundingRenderersDo) {
    struct Pair {
        Routine Silent;
        Routine Sounding;
        std::uint32_t ChipClock;
        std::uint32_t Rate;
    };
    const Pair pairs[] = {
        {SilentTicks, RenderTick16Mono, 0, 0},
        {SilentSamples, RenderSample16Mono, 0, 0},
        {SilentBandLimited, BandLimitedRendererFor(16, 1), 2000000, 44100},
        {SilentBandLimited, BandLimitedRendererFor(16, 1), 1000000, 192000},  // two samples in some ticks
        {SilentBandLimited, BandLimitedRendererFor(16, 1), 3000000, 8000},
    };
    static Routine Silent = nullptr;
    for (const Pair& pair : pairs) {
        if (pair.Rate) SetBandLimitedTiming(pair.ChipClock, pair.Rate);
        Current = pair.Sounding;
        Silent = pair.Silent;
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(seed);
            const Scenario s = MakeScenario(seed, 1);
            PublishLevelTables(s.tables);
            std::vector<std::uint64_t> phases[2];
            const RunResult heard = RunScenario(s, seed, [&] {
                Current();
                phases[0].push_back(BandLimitedPhase());
            });
            const RunResult silent = RunScenario(s, seed, [&] {
                Silent();
                phases[1].push_back(BandLimitedPhase());
            });
            ASSERT_EQ(silent.states.size(), heard.states.size());
            EXPECT_GT(heard.output.size(), 5000u);  // thousands of samples
            for (std::size_t i = 0; i < heard.states.size(); ++i) {
                ChipState expected = heard.states[i];
                expected.Chip.SumLeft = expected.Chip.SumRight = 0;
                ASSERT_EQ(silent.states[i], expected) << "after render call " << i;
            }
            EXPECT_EQ(phases[1], phases[0]);
        }
    }
    SetBandLimitedTiming(2000000, 44100);
}

// How far a silent renderer goes before the buffer is full, from the states a silent run passes
// through: one unit short of the reach leaves room, the reach itself fills the buffer.
TEST(SilentRenderersTest, ReachIsWhereTheBufferFills) {
    struct Base {
        bool ChipTicks;
        bool BandLimited;
        std::uint32_t ChipClock;
        std::uint32_t Rate;
    };
    const Base bases[] = {
        {true, false, 0, 0},           {false, false, 0, 0},        {true, true, 2000000, 44100},
        {true, true, 1000000, 192000}, {true, true, 3000000, 8000},
    };
    for (const Base& base : bases) {
        if (base.BandLimited) SetBandLimitedTiming(base.ChipClock, base.Rate);
        const Routine silent = SilentRendererFor(base.ChipTicks, base.BandLimited);
        SampleRenderer = silent;
        const Scenario s = MakeScenario(3, 1);
        PublishLevelTables(s.tables);
        const RunResult run = RunScenario(s, 3, [silent] { silent(); });
        std::mt19937_64 rng(11);
        int checked = 0;
        for (std::size_t i = 0; i < run.states.size(); i += 7) {
            const ChipState& state = run.states[i];
            const std::uint32_t room = 1 + static_cast<std::uint32_t>(rng() % 3000);
            auto from = [&](std::uint32_t units) {
                RestoreChipSnapshot(state.Chip);
                TicksPerSample = state.TicksPerSample;
                SamplesInBuffer = 0;
                BufferCapacity = room;
                FramePending = false;
                FrameDone = 0;
                FrameDue = std::uint64_t{units} << 32;
            };
            from(0);
            const std::uint32_t reach = SilentReach(base.ChipTicks, base.BandLimited);
            if (reach < 2) continue;
            SCOPED_TRACE("state " + std::to_string(i) + ", room " + std::to_string(room));
            from(reach - 1);
            silent();
            EXPECT_LT(SamplesInBuffer, room);
            EXPECT_FALSE(FramePending);
            from(reach);
            silent();
            EXPECT_EQ(SamplesInBuffer, room);
            ++checked;
        }
        EXPECT_GT(checked, 50);
    }
    SetBandLimitedTiming(2000000, 44100);
}

// Silences parts of a scenario's level tables, differently for each voice and seed: a voice left
// out entirely, the quiet end of a voice's levels, or one side only. Generators that reach only
// silent voices go unheard by the band-limited renderer.
void SilenceSome(LevelTableSet& tables, std::uint64_t seed) {
    for (int ch = 0; ch < 3; ++ch) {
        std::int32_t* left = tables.Table[2 * ch];
        std::int32_t* right = tables.Table[2 * ch + 1];
        switch ((seed + static_cast<std::uint64_t>(ch)) % 4) {
        case 0:
            for (int i = 0; i < 32; ++i) left[i] = right[i] = 0;
            break;
        case 1:
            for (int i = 0; i < 12 + ch * 6; ++i) left[i] = right[i] = 0;
            break;
        case 2:
            for (int i = 0; i < 32; ++i) (ch == 1 ? left : right)[i] = 0;
            break;
        default:
            break;
        }
    }
}

// The band-limited renderers against single chip ticks on the same register programs, in every
// time base they run with (a tick shorter than a sample, about one, and several samples long):
// after every call the tone counters and outputs, the noise generator and its bits, the envelope,
// the sample clock and the frame countdown agree.
TEST(BandLimitedChipTest, StateEqualsSingleTicks) {
    struct Case {
        std::uint32_t ChipClock;
        std::uint32_t Rate;
        std::uint8_t Bits;
        std::int32_t Channels;
    };
    const Case cases[] = {
        {2000000, 44100, 16, 2}, {2000000, 44100, 16, 1}, {1000000, 192000, 24, 2},
        {1000000, 192000, 8, 1}, {3000000, 8000, 8, 2},   {3000000, 8000, 24, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ChipClock) + " Hz, " + std::to_string(c.Rate) + " Hz, " + std::to_string(c.Bits) +
                     " bits, " + std::to_string(c.Channels) + " channels");
        SetBandLimitedTiming(c.ChipClock, c.Rate);
        const std::uint32_t valuesPerSample = c.Channels == 2 ? 2 : 1;
        static Routine Renderer = nullptr;
        Renderer = BandLimitedRendererFor(c.Bits, c.Channels);
        Current = Renderer;
        SampleRenderer = Renderer;
        for (std::uint64_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(seed);
            Scenario s = MakeScenario(seed, valuesPerSample);
            SilenceSome(s.tables, seed);
            PublishLevelTables(s.tables);
            const RunResult heard = RunScenario(s, seed, [] { Renderer(); });
            const RunResult plain = RunScenario(s, seed, [&] {
                Reference::BandLimitedTicks(c.ChipClock, 8ull * c.Rate, valuesPerSample);
            });
            ASSERT_EQ(heard.states.size(), plain.states.size());
            EXPECT_GT(heard.output.size(), 5000u);
            for (std::size_t i = 0; i < heard.states.size(); ++i)
                ASSERT_EQ(heard.states[i], plain.states[i]) << "after render call " << i;
        }
    }
    SetBandLimitedTiming(2000000, 44100);
}

// A voice silent on one side only is still heard on the other: the right side of a stereo
// band-limited render equals the mono render of the right-hand tables, value for value, with
// voices silent on the left, on the right, at their quiet end and not at all.
TEST(BandLimitedChipTest, OneSideSilentIsStillHeardOnTheOther) {
    static Routine Renderer = nullptr;
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        RunResult runs[2];
        for (const int channels : {2, 1}) {
            Scenario s = MakeScenario(seed, static_cast<std::uint32_t>(channels));
            SilenceSome(s.tables, seed);
            if (channels == 1)
                for (int ch = 0; ch < 3; ++ch)
                    std::copy(std::begin(s.tables.Table[2 * ch + 1]), std::end(s.tables.Table[2 * ch + 1]),
                              s.tables.Table[2 * ch]);
            PublishLevelTables(s.tables);
            Renderer = BandLimitedRendererFor(8, channels);
            Current = Renderer;
            SampleRenderer = Renderer;
            runs[channels - 1] = RunScenario(s, seed, [] { Renderer(); });
        }
        const std::vector<std::uint8_t>& mono = runs[0].output;
        const std::vector<std::uint8_t>& stereo = runs[1].output;
        ASSERT_EQ(stereo.size(), 2 * mono.size());
        EXPECT_GT(mono.size(), 5000u);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < mono.size(); ++i) differing += stereo[2 * i + 1] != mono[i];
        EXPECT_EQ(differing, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(AllEight, FastRenderersTest,
                         ::testing::Values(RenderTick16Stereo, RenderTick8Stereo, RenderTick16Mono, RenderTick8Mono,
                                           RenderSample16Stereo, RenderSample8Stereo, RenderSample16Mono,
                                           RenderSample8Mono));

}  // namespace
