// The band-limited render mode measured as a listener would: a lone square tone's spectrum
// (aliases against harmonics, by FFT), its level against the exact mode, its DC, and the
// headroom of the loudest chord the chip can play.

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <vector>

#include "EngineParts.h"
#include "chip/CYmGlobals.h"
#include "player/CYmPlayer.h"
#include "testsupport/YmFileBuilder.h"

namespace {

using ymtest::BuildYmFile;
using ymtest::YmFileSpec;

struct RenderSpec {
    RenderMode Mode = RenderMode::BandLimited;
    std::uint32_t Rate = 44100;
    std::uint8_t Bits = 24;
    std::int32_t Channels = 2;
    std::uint8_t Layout = 1;
    std::uint16_t Period = 284;
    std::uint8_t Mixer = 0x3E;  // tone A only
    std::uint8_t Volumes[3] = {15, 0, 0};
    double Seconds = 4.0;
    std::int32_t Clock = 2000000;
    std::uint32_t Capacity = 0;  // values per buffer; 0: the engine's
    bool Moving = false;         // noise, envelope and changing tones instead of one tone
    int SilentFrames = 0;        // frames with every volume at 0 before the others
};

// Renders a plain song of one repeated frame at 2 MHz and returns every value (left and right
// in turn, in stereo), in units of full scale (1.0 is the format's largest value).
std::vector<double> RenderAll(const RenderSpec& spec) {
    YmFileSpec song;
    song.Magic = "YM3!";
    std::array<std::uint8_t, 16> frame{};
    for (int ch = 0; ch < 3; ++ch) {
        frame[2 * ch] = spec.Period & 0xFF;
        frame[2 * ch + 1] = (spec.Period >> 8) & 0x0F;
        frame[8 + ch] = spec.Volumes[ch];
    }
    frame[7] = spec.Mixer;
    frame[13] = 0xFF;
    song.Frames.assign(static_cast<std::size_t>(spec.Seconds * 50) + 2, frame);
    for (int i = 0; i < spec.SilentFrames; ++i) song.Frames[static_cast<std::size_t>(i)][8] = 0;
    if (spec.Moving) {
        for (std::size_t i = 0; i < song.Frames.size(); ++i) {
            auto& f = song.Frames[i];
            f[0] = static_cast<std::uint8_t>(20 + i * 7);
            f[6] = static_cast<std::uint8_t>(i & 31);
            f[7] = 0x30;   // tones on A, B, C; noise on A
            f[10] = 0x10;  // C follows the envelope
            f[11] = static_cast<std::uint8_t>(i * 3);
            f[13] = i % 10 == 0 ? 10 : 0xFF;
        }
    }
    const std::vector<std::uint8_t> bytes = BuildYmFile(song);

    TestEngine engine;
    EXPECT_TRUE(engine.LoadSongFromMemory("TONE.YM", bytes.data(), bytes.size()));
    engine.Renderer().SetRenderMode(spec.Mode);
    engine.Renderer().SetBandLimitedRate(spec.Rate);
    engine.Renderer().SetOutputFormat(spec.Bits, spec.Channels);
    engine.SetChipClock(spec.Clock);
    engine.SetStereoLayout(spec.Layout);
    engine.Renderer().ResetChip();
    CYmGlobals::SeedNoise(7);
    if (spec.Capacity) CYmGlobals::BufferCapacity = spec.Capacity;

    const std::size_t wanted = static_cast<std::size_t>(spec.Seconds * engine.OutputRate());
    const int bytesPerValue = spec.Bits / 8;
    const double fullScale = spec.Bits == 24 ? 8388607.0 : spec.Bits == 16 ? 32767.0 : 127.0;
    std::vector<double> out;
    while (out.size() < wanted * spec.Channels && !engine.HasEnded()) {
        CYmGlobals::OutPtr = engine.Renderer().ScratchBuffer();
        engine.Sequencer().Fill(engine.Position());
        const std::uint8_t* p = engine.Renderer().ScratchBuffer();
        for (std::uint32_t i = 0; i < CYmGlobals::SamplesInBuffer; ++i) {
            const std::uint8_t* v = p + i * bytesPerValue;
            std::int32_t value;
            if (spec.Bits == 24) {
                value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v[0] | v[1] << 8 | v[2] << 16) << 8) >> 8;
            } else if (spec.Bits == 16) {
                std::int16_t s;
                std::memcpy(&s, v, 2);
                value = s;
            } else {
                value = v[0] - 128;
            }
            out.push_back(value / fullScale);
        }
    }
    EXPECT_GE(out.size(), wanted * spec.Channels);
    out.resize(std::min(out.size(), wanted * spec.Channels));
    return out;
}

// The left (or mono) channel alone.
std::vector<double> Render(const RenderSpec& spec) {
    const std::vector<double> all = RenderAll(spec);
    std::vector<double> left;
    for (std::size_t i = 0; i < all.size(); i += spec.Channels) left.push_back(all[i]);
    return left;
}

struct Spectrum {
    double Mean = 0;         // of the analysed part, before it is removed
    double Signal = 0;       // energy within 6 bins of the odd harmonics, 20 Hz - 20 kHz
    double Alias = 0;        // all other energy in 20 Hz - 20 kHz
    double Fundamental = 0;  // energy within 6 bins of the fundamental
    double AliasToSignalDb() const { return 10 * std::log10(Alias / Signal); }
};

// The first second skipped, the mean removed, a Blackman window, then the power spectrum. The
// part analysed is the longest run of whole tone periods after the first second: every harmonic
// then falls on a bin, where the window's leakage ends two bins away. (Over a length that cuts a
// period, the window's own side lobes past 6 bins put even a perfect square at -64 dB.)
Spectrum Analyse(const std::vector<double>& samples, std::uint32_t rate, std::uint16_t period) {
    const double toneHz = 2000000.0 / (16.0 * period);
    // A period lasts rate * period / 125,000 samples; whole = the samples of the fewest whole periods.
    const std::uint64_t numerator = std::uint64_t{rate} * period;
    const std::uint64_t whole = numerator / std::gcd(numerator, std::uint64_t{125000});
    const std::size_t skip = rate;
    const std::size_t n = (samples.size() - skip) / whole * whole;
    Spectrum result;
    std::vector<double> x(samples.begin() + static_cast<std::ptrdiff_t>(skip),
                          samples.begin() + static_cast<std::ptrdiff_t>(skip + n));
    for (double v : x) result.Mean += v;
    result.Mean /= static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        x[i] = (x[i] - result.Mean) * (0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase));
    }
    std::vector<fftw_complex> bins(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), x.data(), bins.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);

    const double binHz = rate / static_cast<double>(n);
    for (std::size_t k = 0; k < bins.size(); ++k) {
        const double hz = static_cast<double>(k) * binHz;
        if (hz < 20.0 || hz > 20000.0) continue;
        const double power = bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1];
        const double harmonic = std::round((hz / toneHz - 1) / 2) * 2 + 1;  // nearest odd harmonic
        const bool near = harmonic >= 1 && std::abs(hz - harmonic * toneHz) <= 6 * binHz;
        (near ? result.Signal : result.Alias) += power;
        if (std::abs(hz - toneHz) <= 6 * binHz) result.Fundamental += power;
    }
    return result;
}

double AcLevel(const std::vector<double>& samples, std::size_t skip) {
    double mean = 0, power = 0;
    for (std::size_t i = skip; i < samples.size(); ++i) mean += samples[i];
    mean /= static_cast<double>(samples.size() - skip);
    for (std::size_t i = skip; i < samples.size(); ++i) power += (samples[i] - mean) * (samples[i] - mean);
    return std::sqrt(power / static_cast<double>(samples.size() - skip));
}

// The engine starts in the exact mode (what the About window plays, and it never changes it); the
// band-limited mode's settings keep the renderer, the time base and the format consistent.
TEST(BandLimited, EngineSettings) {
    TestEngine engine;
    EXPECT_EQ(engine.Timing().Mode, RenderMode::Exact);
    EXPECT_EQ(CYmGlobals::SampleRenderer, &CYmGlobals::RenderTick16Stereo);
    EXPECT_EQ(engine.OutputRate(), 44100u);

    engine.Renderer().SetChipTimeBase(false);
    engine.Renderer().SetRenderMode(RenderMode::BandLimited);
    EXPECT_TRUE(engine.Timing().ChipTimeBase);  // steps are placed by the tick
    engine.Renderer().SetChipTimeBase(false);
    EXPECT_TRUE(engine.Timing().ChipTimeBase);
    engine.Renderer().SetOutputFormat(24, 1);
    EXPECT_EQ(engine.OutputBits(), 24);
    EXPECT_EQ(CYmGlobals::SampleRenderer, &CYmGlobals::RenderBandLimited24Mono);
    EXPECT_EQ(CYmGlobals::BufferCapacity, 21760u);  // 65,280 bytes of three-byte values
    engine.Renderer().SetBandLimitedRate(192000);
    EXPECT_EQ(engine.OutputRate(), 192000u);
    EXPECT_EQ(engine.Timing().SampleRate, 44100);  // the exact mode's own rate stays

    engine.Renderer().SetRenderMode(RenderMode::Exact);
    EXPECT_EQ(engine.OutputBits(), 16);
    EXPECT_EQ(CYmGlobals::SampleRenderer, &CYmGlobals::RenderTick16Mono);
    EXPECT_EQ(engine.OutputRate(), 44100u);
}

const std::uint16_t TonePeriods[] = {10, 28, 57, 113, 284};
const std::uint32_t Rates[] = {44100, 48000, 96000};

TEST(BandLimited, AliasesStayBelowTheBoundAtEveryRateAndDepth) {
    for (std::uint8_t bits : {std::uint8_t{24}, std::uint8_t{16}}) {
        const double bound = bits == 24 ? -90.0 : -85.0;
        for (std::uint32_t rate : Rates) {
            for (std::uint16_t period : TonePeriods) {
                RenderSpec spec;
                spec.Bits = bits;
                spec.Rate = rate;
                spec.Period = period;
                const Spectrum s = Analyse(Render(spec), rate, period);
                EXPECT_LE(s.AliasToSignalDb(), bound) << bits << "-bit, " << rate << " Hz, period " << period;
                EXPECT_LE(std::abs(s.Mean), 0.005) << bits << "-bit, " << rate << " Hz, period " << period;
            }
        }
    }
}

TEST(BandLimited, ExactModeFailsTheAliasBound) {
    for (std::uint16_t period : TonePeriods) {
        RenderSpec spec;
        spec.Mode = RenderMode::Exact;
        spec.Bits = 16;
        spec.Period = period;
        const Spectrum s = Analyse(Render(spec), 44100, period);
        EXPECT_GT(s.AliasToSignalDb(), -85.0) << "period " << period;
    }
}

TEST(BandLimited, HighTonesKeepTheirLevel) {
    for (std::uint32_t rate : Rates) {
        RenderSpec spec;
        spec.Rate = rate;
        spec.Period = 284;
        const double low = Analyse(Render(spec), rate, 284).Fundamental;
        spec.Period = 8;
        const double high = Analyse(Render(spec), rate, 8).Fundamental;
        EXPECT_NEAR(10 * std::log10(high / low), 0.0, 1.0) << rate << " Hz";
    }
}

TEST(BandLimited, ToneLevelMatchesTheExactModesAcLevel) {
    for (std::uint16_t period : {std::uint16_t{57}, std::uint16_t{113}, std::uint16_t{284}, std::uint16_t{1000}}) {
        RenderSpec spec;
        spec.Bits = 16;
        spec.Period = period;
        const double bandLimited = AcLevel(Render(spec), 44100);
        spec.Mode = RenderMode::Exact;
        const double exact = AcLevel(Render(spec), 44100);
        EXPECT_NEAR(20 * std::log10(bandLimited / exact), 0.0, 0.5) << "period " << period;
    }
}

// How the output is cut into buffers changes nothing: a buffer that fills inside a frame, also
// inside a chip tick that completes two samples (192 kHz from a 1 MHz chip), resumes exactly.
TEST(BandLimited, BufferSizeChangesNothing) {
    struct Case {
        std::int32_t Clock;
        std::uint32_t Rate;
        std::uint8_t Bits;
        std::int32_t Channels;
    };
    for (Case c : {Case{2000000, 44100, 16, 2}, Case{1000000, 192000, 24, 2}, Case{1773400, 8000, 8, 1}}) {
        RenderSpec spec;
        spec.Moving = true;
        spec.Seconds = 0.5;
        spec.Clock = c.Clock;
        spec.Rate = c.Rate;
        spec.Bits = c.Bits;
        spec.Channels = c.Channels;
        const std::vector<double> whole = RenderAll(spec);
        // The fill routines need room for at least the rest of a frame after a full buffer.
        const std::uint32_t frame = c.Rate / 50;
        for (std::uint32_t capacity : {(frame + 1) * c.Channels, (2 * frame + 7) * c.Channels}) {
            spec.Capacity = capacity;
            EXPECT_EQ(RenderAll(spec), whole) << c.Rate << " Hz, " << capacity << " values per buffer";
        }
        // Frames and samples keep exact time: half a second is exactly half a second of samples.
        EXPECT_EQ(whole.size(), c.Rate / 2 * c.Channels);
    }
}

// A render starts from silence, not from the level of its first frame: a channel held at level 15
// from the first tick comes in as a band-limited step after the renderer's short delay, and the
// high-pass then takes the held level back to silence.
TEST(BandLimited, StartsFromSilenceAndHeldLevelsFade) {
    RenderSpec spec;
    spec.Mixer = 0x3F;  // no tone: channel A holds its level from the first tick
    spec.Seconds = 1.0;
    const std::vector<double> values = Render(spec);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_LT(std::abs(values[i]), 0.001) << "sample " << i;
    const double height = *std::max_element(values.begin(), values.end());
    EXPECT_GT(height, 0.5);
    EXPECT_LT(std::abs(values.back()), 0.01 * height);
}

// A lone level change: a channel at level 0 for one frame, then held at 15 from the frame's end
// (0.02 s in, at a tick of the chip and a sample position with a known fraction). The step crosses
// half its height at that time plus the renderer's fixed delay, and the high-pass then takes it
// back to silence with the time constant of its 5 Hz corner.
TEST(BandLimited, ALoneStepSoundsOnTimeAndFadesAtTheHighPassCorner) {
    struct Case {
        std::uint32_t Rate;
        std::int32_t Clock;
        std::uint32_t Tick;  // where the first frame ends: its 4,433.5 ticks at 1,773,400 Hz round up
    };
    const Case cases[] = {{8000, 2000000, 5000},  {12345, 2000000, 5000}, {44100, 1773400, 4434},
                          {44100, 2000000, 5000}, {96011, 1000000, 2500}, {192000, 2000000, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Rate) + " Hz at a clock of " + std::to_string(c.Clock));
        RenderSpec spec;
        spec.Rate = c.Rate;
        spec.Clock = c.Clock;
        spec.Mixer = 0x3F;  // no tone and no noise: the fixed level is heard as it is
        spec.SilentFrames = 1;
        spec.Seconds = 0.5;
        const std::vector<double> values = Render(spec);
        const double stepAt = c.Tick * 8.0 * c.Rate / c.Clock;
        // The step as it is before the high-pass (y[n] = x[n] - x[n-1] + p y[n-1] undone), so
        // that its shape is not bent by the fall that starts at once, however low the rate.
        const double pole = std::exp(-2 * std::numbers::pi * 5.0 / c.Rate);
        std::vector<double> level(values.size());
        for (std::size_t n = 1; n < values.size(); ++n) level[n] = level[n - 1] + values[n] - pole * values[n - 1];
        const auto top = static_cast<std::size_t>(stepAt + 40);  // past the step's span
        const double height = level[top];
        ASSERT_GT(height, 0.3);
        auto after = static_cast<std::size_t>(stepAt);
        while (level[after] < height / 2) ++after;
        const double crossing =
            static_cast<double>(after - 1) + (height / 2 - level[after - 1]) / (level[after] - level[after - 1]);
        // Within a small fraction of a sample, though read between samples on a straight line
        // (one chip tick late is 0.18 of a sample at 44,100 Hz and 2 MHz).
        EXPECT_NEAR(crossing, stepAt + CYmGlobals::BandLimitedDelay, 0.08);

        // From then on a held level falls by exp(-2 pi fc t): the corner from the fall over 0.1 s.
        const auto tenth = static_cast<std::size_t>(0.1 * c.Rate);
        const double corner = std::log(values[top] / values[top + tenth]) / (2 * std::numbers::pi * 0.1);
        EXPECT_GT(corner, 4.8);
        EXPECT_LT(corner, 5.2);
    }
}

// Three channels at level 15 in phase are the loudest the chip gets. Once the high-pass has
// settled, the chord with its band-limited overshoot stays well inside the format in every
// layout, below the level where loud peaks start to be bent; its onset after silence, which the
// high-pass lets swing to the chord's full height, is bent below full scale and never clipped.
TEST(BandLimited, LoudestChordNeverClips) {
    for (std::int32_t channels : {2, 1}) {
        for (std::uint8_t layout = 0; layout < 7; ++layout) {
            for (std::uint16_t period :
                 {std::uint16_t{8}, std::uint16_t{12}, std::uint16_t{57}, std::uint16_t{284}, std::uint16_t{2000}}) {
                RenderSpec spec;
                spec.Bits = 16;
                spec.Channels = channels;
                spec.Layout = layout;
                spec.Period = period;
                spec.Mixer = 0x38;
                spec.Volumes[0] = spec.Volumes[1] = spec.Volumes[2] = 15;
                spec.Seconds = 1.5;
                const std::vector<double> values = RenderAll(spec);
                double onset = 0, settled = 0;
                for (std::size_t i = 0; i < values.size(); ++i)
                    (i < values.size() * 2 / 3 ? onset : settled) =
                        std::max(i < values.size() * 2 / 3 ? onset : settled, std::abs(values[i]));
                const std::string where = std::to_string(channels) + " channels, layout " + std::to_string(layout) +
                                          ", period " + std::to_string(period);
                EXPECT_LT(onset, 32766.5 / 32767) << where;
                EXPECT_LT(settled, 0.8) << where;
            }
        }
    }
}

}  // namespace
