#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "YmplayTestSupport.h"
#include "platform/AudioFile.h"
#include "ymplay/Report.h"

using namespace ymtest;
using ymplay::Options;
using ymplay::RenderEnd;

namespace {

YmFileSpec ToneSong(const std::string& magic, std::size_t frames, bool interleaved = true) {
    YmFileSpec spec;
    spec.Magic = magic;
    spec.Frames = ToneFrames(frames);
    spec.Interleaved = interleaved;
    return spec;
}

Options SampleBase() {
    Options o;
    o.Exact = true;
    o.TickTimeBase = false;
    return o;
}

// Upward crossings of the mean per second of the left (or only) channel: the tone's frequency.
double ToneHz(const Rendered& r, int channels) {
    auto values = As16(r.Bytes);
    std::vector<double> left;
    for (std::size_t i = 0; i < values.size(); i += channels) left.push_back(values[i]);
    double mean = 0;
    for (double v : left) mean += v;
    mean /= left.size();
    int crossings = 0;
    for (std::size_t i = 1; i < left.size(); ++i) crossings += left[i - 1] < mean && left[i] >= mean;
    return crossings * 44100.0 / left.size();
}

double Rms(const std::vector<std::int16_t>& values, int channel, int channels) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = channel; i < values.size(); i += channels, ++n) sum += double(values[i]) * values[i];
    return std::sqrt(sum / n);
}

}  // namespace

TEST(YmplayRender, EveryFormatRawOrPackedPlaysWholeFrames) {
    struct Case {
        const char* magic;
        bool interleaved;
    };
    const Case cases[] = {{"YM2!", true},  {"YM3!", true}, {"YM3b", true}, {"YM5!", true},
                          {"YM5!", false}, {"YM6!", true}, {"YM6!", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.magic) + (c.interleaved ? " interleaved" : " not interleaved"));
        auto raw = BuildYmFile(ToneSong(c.magic, 25, c.interleaved));
        Rendered plain = RenderBytes(raw, SampleBase());
        ASSERT_TRUE(plain.Loaded) << plain.Reason;
        EXPECT_EQ(plain.End, RenderEnd::SongEnded);
        // In the per-sample base a 50 Hz frame is 882 samples, whichever fill routine plays it.
        EXPECT_EQ(plain.Values, 25u * 882 * 2);
        EXPECT_NEAR(ToneHz(plain, 2), 440.0, 4.0);

        Rendered packed = RenderBytes(Pack(raw), SampleBase());
        ASSERT_TRUE(packed.Loaded) << packed.Reason;
        EXPECT_EQ(packed.Bytes, plain.Bytes);
    }
}

TEST(YmplayRender, LimitsStopExactly) {
    auto raw = BuildYmFile(ToneSong("YM6!", 25));
    for (bool tick : {true, false}) {
        SCOPED_TRACE(tick ? "tick" : "sample");
        Options o;
        o.TickTimeBase = tick;
        o.SampleLimit = 4410;  // 0.1 s: inside the song
        Rendered r = RenderBytes(raw, o);
        EXPECT_EQ(r.End, RenderEnd::LimitReached);
        EXPECT_EQ(r.Values, 4410u * 2);

        // Looping carries the 0.5-second song on to the exact limit, and without a fade it keeps
        // sounding to the end.
        o.Loop = true;
        o.SampleLimit = 44100 * 2;
        o.FadeSamples = 0;
        Rendered looped = RenderBytes(raw, o);
        EXPECT_EQ(looped.End, RenderEnd::LimitReached);
        ASSERT_EQ(looped.Values, 44100u * 2 * 2);
        auto values = As16(looped.Bytes);
        std::vector<std::int16_t> tail(values.end() - 8820, values.end());
        EXPECT_GT(Rms(tail, 0, 2), 1000.0);
    }

    Options frames = SampleBase();
    frames.FrameLimit = 10;
    EXPECT_EQ(RenderBytes(raw, frames).Values, 10u * 882 * 2);
    frames.FrameLimit = 1000;  // beyond the song: the song's own end comes first
    EXPECT_EQ(RenderBytes(raw, frames).Values, 25u * 882 * 2);

    Options both = SampleBase();
    both.FrameLimit = 10;
    both.SampleLimit = 100;
    EXPECT_EQ(RenderBytes(raw, both).Values, 200u);
}

TEST(YmplayRender, OutputFormatFollowsBitsAndChannels) {
    auto raw = BuildYmFile(ToneSong("YM3!", 5));
    struct Case {
        int bits, channels;
    };
    for (Case c : {Case{16, 2}, Case{16, 1}, Case{8, 2}, Case{8, 1}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels");
        Options o = SampleBase();
        o.Bits = c.bits;
        o.Channels = c.channels;
        Rendered r = RenderBytes(raw, o);
        ASSERT_EQ(r.Values, 5u * 882 * c.channels);
        ASSERT_EQ(r.Bytes.size(), r.Values * c.bits / 8);
        if (c.bits == 8) {
            auto [lo, hi] = std::minmax_element(r.Bytes.begin(), r.Bytes.end());
            EXPECT_EQ(*lo, 128);  // unsigned: level 0 is 128, the tone rises above it
            EXPECT_GT(*hi, 160);
        } else {
            EXPECT_NEAR(ToneHz(r, c.channels), 440.0, 5.0);
        }
    }
}

TEST(YmplayRender, VolumeAndLayoutShapeTheLevels) {
    auto raw = BuildYmFile(ToneSong("YM5!", 10));
    auto render = [&](int volume, int layout, int bits = 16) {
        Options o = SampleBase();
        o.Volume = volume;
        o.Layout = layout;
        o.Bits = bits;
        return RenderBytes(raw, o);
    };
    Rendered silent = render(0, 1);
    auto zero = As16(silent.Bytes);
    EXPECT_TRUE(std::all_of(zero.begin(), zero.end(), [](std::int16_t v) { return v == 0; }));
    Rendered silent8 = render(0, 1, 8);
    EXPECT_TRUE(std::all_of(silent8.Bytes.begin(), silent8.Bytes.end(), [](std::uint8_t v) { return v == 128; }));

    auto full = As16(render(255, 1).Bytes);
    auto half = As16(render(128, 1).Bytes);
    EXPECT_LT(Rms(half, 0, 2), Rms(full, 0, 2) * 0.9);

    // Only channel A sounds: layout 1 puts it left, 4 right, 0 in the centre.
    EXPECT_GT(Rms(full, 0, 2), 5 * Rms(full, 1, 2));
    auto right = As16(render(255, 4).Bytes);
    EXPECT_GT(Rms(right, 1, 2), 5 * Rms(right, 0, 2));
    auto centre = As16(render(255, 0).Bytes);
    EXPECT_DOUBLE_EQ(Rms(centre, 0, 2), Rms(centre, 1, 2));
}

TEST(YmplayRender, ClockAndRateComeFromOptionsThenFileThenDefaults) {
    for (bool tick : {true, false}) {
        SCOPED_TRACE(tick ? "tick" : "sample");
        YmFileSpec spec = ToneSong("YM5!", 60);
        Options o;
        o.TickTimeBase = tick;
        spec.Clock = 1000000;  // stated and usable
        EXPECT_NEAR(ToneHz(RenderBytes(BuildYmFile(spec), o), 2), 220.0, 3.0);
        spec.Clock = 500000;  // stated but outside the chip's range: 2 MHz
        EXPECT_NEAR(ToneHz(RenderBytes(BuildYmFile(spec), o), 2), 440.0, 4.0);
        o.Clock = 3000000;  // the option wins
        EXPECT_NEAR(ToneHz(RenderBytes(BuildYmFile(spec), o), 2), 660.0, 5.0);
    }

    YmFileSpec spec = ToneSong("YM6!", 20);
    spec.Rate = 100;
    EXPECT_EQ(RenderBytes(BuildYmFile(spec), SampleBase()).Values, 20u * 441 * 2);
    spec.Rate = 5;  // unusable: 50 Hz
    EXPECT_EQ(RenderBytes(BuildYmFile(spec), SampleBase()).Values, 20u * 882 * 2);
    Options o = SampleBase();
    o.FrameRateMilli = 25000;
    EXPECT_EQ(RenderBytes(BuildYmFile(spec), o).Values, 20u * 1764 * 2);
    // A plain song plays at 50 Hz unless told otherwise.
    EXPECT_EQ(RenderBytes(BuildYmFile(ToneSong("YM3!", 20)), o).Values, 20u * 1764 * 2);
}

TEST(YmplayRender, EffectSongsRenderAndAreDescribed) {
    YmFileSpec spec;
    spec.Magic = "YM6!";
    spec.Frames.assign(50, EffectsFrame());
    spec.Drums.push_back(Ramp(3000));
    spec.Title = "Effects \x96 test";
    spec.Author = "Us";
    auto raw = BuildYmFile(spec);
    Rendered r = RenderBytes(raw);
    ASSERT_TRUE(r.Loaded) << r.Reason;
    EXPECT_EQ(r.End, RenderEnd::SongEnded);
    EXPECT_GT(Rms(As16(r.Bytes), 0, 2), 1000.0);

    CYmEngine engine;
    std::string reason;
    ASSERT_TRUE(ymplay::LoadInto(engine, "fx.ym", raw, reason));
    auto use = engine.Facts().Effects;
    EXPECT_EQ(std::vector<std::uint32_t>(use.Running, use.Running + 4), (std::vector<std::uint32_t>{50, 50, 0, 0}));
    EXPECT_EQ(std::vector<std::uint32_t>(use.Stopped, use.Stopped + 4), (std::vector<std::uint32_t>{0, 0, 0, 0}));
    EXPECT_FALSE(use.MissingDrum);
    std::string info = ymplay::ReportText(ymplay::MakeReport("fx.ym", engine.Facts()), true);
    EXPECT_NE(info.find("Format:     YM6!, frames interleaved"), std::string::npos) << info;
    EXPECT_NE(info.find("Frames:     50 (0:01.00 at 50 Hz)"), std::string::npos) << info;
    EXPECT_NE(info.find("Effects:    SID, DigiDrum\n"), std::string::npos) << info;
    EXPECT_NE(info.find("DigiDrums:  1 (sample counts 3000)"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:      Effects \u2013 test"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:     Us"), std::string::npos) << info;

    // Sinus-SID and Sync-Buzzer on voice 1, one with its timer stopped; a drum number the file
    // lacks on voice 2.
    spec.Frames[3][1] = (1 << 4) | (2 << 6);
    spec.Frames[4][1] = (1 << 4) | (3 << 6);
    spec.Frames[4][14] = 0;
    spec.Frames[5][9] = 7;
    CYmEngine other;
    ASSERT_TRUE(ymplay::LoadInto(other, "fx.ym", BuildYmFile(spec), reason));
    use = other.Facts().Effects;
    EXPECT_EQ(std::vector<std::uint32_t>(use.Running, use.Running + 4), (std::vector<std::uint32_t>{48, 50, 1, 0}));
    EXPECT_EQ(std::vector<std::uint32_t>(use.Stopped, use.Stopped + 4), (std::vector<std::uint32_t>{0, 0, 0, 1}));
    EXPECT_TRUE(use.MissingDrum);
    info = ymplay::ReportText(ymplay::MakeReport("fx.ym", other.Facts()), true);
    EXPECT_NE(info.find("Effects:    SID, DigiDrum, Sinus-SID (also named with a stopped timer, so silent: "
                        "Sync-Buzzer) (some frames start DigiDrums the file does not have; they stay silent)\n"),
              std::string::npos)
        << info;
    // Rendering a song that names a missing drum stays inside its data.
    EXPECT_TRUE(RenderBytes(BuildYmFile(spec)).Loaded);
}

TEST(YmplayRender, DamagedFilesAreRefusedWithAReason) {
    auto good = BuildYmFile(ToneSong("YM6!", 30));
    auto packed = Pack(good);
    auto cut = [](std::vector<std::uint8_t> v, std::size_t size) {
        v.resize(size);
        return v;
    };
    YmFileSpec overstated = ToneSong("YM5!", 30);
    overstated.StatedFrames = 40;  // header promises more frames than the file holds
    YmFileSpec badDrum = ToneSong("YM6!", 30);
    badDrum.Drums.push_back(Ramp(10));
    auto drumRunsOff = BuildYmFile(badDrum);
    drumRunsOff[34 + 3] = 0xFF;  // drum size far past the end
    std::vector<std::uint8_t> methodLh1 = packed;
    std::memcpy(&methodLh1[2], "-lh1-", 5);
    std::vector<std::uint8_t> garbledData = packed;
    for (std::size_t i = 30; i < garbledData.size(); i += 3) garbledData[i] ^= 0x5A;

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool shortData = false;  // register data end early: completed unless strict
    };
    const Case cases[] = {
        {"other magic", BuildYmFile(ToneSong("YM7!", 10))},
        {"text file", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"header cut short", cut(good, 20)},
        {"frames cut short", cut(good, good.size() - 100), true},
        {"frame count overstated", BuildYmFile(overstated), true},
        // The drum swallows the texts and so much of the frames that no level is left to set:
        // nothing of it could sound.
        {"drum runs off the end", drumRunsOff},
        {"archive cut short", cut(packed, packed.size() / 2)},
        {"archive header only", cut(packed, 24)},
        {"other LHA method", methodLh1},
        {"garbled packed data", garbledData},
        {"four bytes", std::vector<std::uint8_t>{'Y', 'M', '3', '!'}},
    };
    ymplay::Options strict;
    strict.Strict = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rendered r = RenderBytes(c.bytes, strict);
        EXPECT_FALSE(r.Loaded);
        EXPECT_FALSE(r.Reason.empty());
        EXPECT_EQ(RenderBytes(c.bytes).Loaded, c.shortData);
    }
}

TEST(YmplayRender, TheSizeBoundHoldsEveryRenderAndChoosesRf64ForLongWavs) {
    struct Case {
        const char* what;
        std::size_t frames;
        std::uint16_t rate;
        std::optional<double> rateOption;
        std::optional<std::uint64_t> samples;
        bool loop;
        std::optional<std::uint32_t> frameLimit;
    };
    const Case cases[] = {
        {"whole song at 50 Hz", 120, 50, {}, {}, false, {}},
        {"whole song at 200 Hz", 333, 200, {}, {}, false, {}},
        {"fractional rate", 77, 50, 50.08, {}, false, {}},
        {"slow rate", 9, 50, 10.0, {}, false, {}},
        {"limit shorter than the song", 100, 50, {}, 12345, false, {}},
        {"limit longer than the song", 10, 50, {}, 999999, false, {}},
        {"looping to a limit", 10, 50, {}, 100000, true, {}},
        {"frame limit", 100, 50, {}, {}, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        YmFileSpec spec;
        spec.Magic = "YM6!";
        spec.Frames = ToneFrames(c.frames);
        spec.Rate = c.rate;
        auto file = BuildYmFile(spec);
        Options o;
        if (c.rateOption) o.FrameRateMilli = static_cast<std::uint32_t>(std::lround(*c.rateOption * 1000));
        o.SampleLimit = c.samples;
        o.Loop = c.loop;
        o.FrameLimit = c.frameLimit;
        Rendered r = RenderBytes(file, o);
        ASSERT_TRUE(r.Loaded) << r.Reason;
        CYmEngine engine;
        std::string reason;
        ASSERT_TRUE(ymplay::LoadInto(engine, "song.ym", file, reason));
        const ymplay::OutputSpan span = ymplay::ApplyOptions(engine, o);
        const std::uint64_t bound = span.SamplesAtMost;
        const std::uint64_t rendered = r.Values / 2;
        EXPECT_GE(bound, rendered);
        // Close enough that a long render is not made RF64 for nothing.
        const std::uint32_t frames = std::min(engine.Facts().Frames, c.frameLimit.value_or(UINT32_MAX));
        EXPECT_LE(bound, rendered + frames + CYmEngine::BufferBytes);
    }

    // The render the WAV writer must not wrap: --loop --seconds 25000 in 16-bit stereo.
    struct Long {
        double seconds;
        int bits, channels;
        bool rf64;
    };
    for (const Long& l : {Long{25000, 16, 2, true}, Long{24000, 16, 2, false}, Long{86400, 8, 1, false},
                          Long{86400, 16, 1, true}, Long{86400, 8, 2, true}}) {
        CYmEngine engine;
        std::string reason;
        YmFileSpec spec;
        spec.Magic = "YM6!";
        spec.Frames = ToneFrames(50);
        ASSERT_TRUE(ymplay::LoadInto(engine, "song.ym", BuildYmFile(spec), reason));
        Options o;
        o.Loop = true;
        o.SampleLimit = static_cast<std::uint64_t>(l.seconds * 44100);
        o.Bits = l.bits;
        o.Channels = l.channels;
        const std::uint64_t bytes = ymplay::ApplyOptions(engine, o).SamplesAtMost * (l.bits / 8) * l.channels;
        EXPECT_EQ(AudioFile::WavNeedsRf64(bytes, {"title", "author", "comment", "ymplay"}), l.rf64) << l.seconds;
    }
}

// The voices rendered one by one add up to the mix, but for the mix's loudest peaks: a chord that
// starts after silence swings past full scale once the DC is taken out, and only the mix is bent
// smoothly below full scale there; each voice alone never comes near.
TEST(YmplayRender, StemsAddUpToTheMixExceptWhereTheMixIsBentBelowFullScale) {
    YmFileSpec spec;
    spec.Magic = "YM3!";
    spec.Frames = std::vector<Frame>(6, ToneFrame(500, 0));
    for (int i = 0; i < 10; ++i) {
        Frame chord = ToneFrame(500, 15);
        chord[2] = chord[4] = chord[0];  // B and C on A's period, in phase
        chord[7] = 0x38;
        chord[9] = chord[10] = 15;
        spec.Frames.push_back(chord);
    }
    const auto song = BuildYmFile(spec);
    Options mixed;
    mixed.Layout = 0;  // every voice on both sides: the peaks add up fully
    const auto mix = As16(RenderBytes(song, mixed).Bytes);
    std::vector<int> sum(mix.size(), 0);
    for (unsigned voice = 0; voice < 3; ++voice) {
        Options alone = mixed;
        alone.Solo = 1u << voice;
        const auto stem = As16(RenderBytes(song, alone).Bytes);
        ASSERT_EQ(stem.size(), mix.size());
        for (std::size_t i = 0; i < stem.size(); ++i) {
            sum[i] += stem[i];
            EXPECT_LT(std::abs(stem[i]), 0.9 * 32767) << "voice " << voice << " at " << i;
        }
    }
    const double knee = 0.9 * 32767;
    int mostBent = 0;
    for (std::size_t i = 0; i < mix.size(); ++i) {
        if (std::abs(sum[i]) <= knee) {
            EXPECT_LE(std::abs(sum[i] - mix[i]), 2) << i;  // each of the four rounds to the nearest step
        } else {
            // Above the knee the mix is bent towards zero, never past full scale.
            EXPECT_LE(std::abs(mix[i]), std::abs(sum[i]) + 2) << i;
            mostBent = std::max(mostBent, std::abs(sum[i]) - std::abs(mix[i]));
        }
    }
    EXPECT_GT(mostBent, 500) << "the chord's onset should drive the mix well past the knee";
}

// --width narrows the layout: full width is the layout as it is, byte for byte; 0 puts every voice
// in the centre (both sides the same); between, each voice keeps its centre part and its side
// part shrinks in proportion. Mono output is the same at every width.
TEST(YmplayRender, WidthNarrowsTheStereoImageFromTheLayoutToTheCentre) {
    YmFileSpec spec;
    spec.Magic = "YM3!";
    for (int i = 0; i < 20; ++i) {
        Frame f = ToneFrame(static_cast<std::uint16_t>(300 + 11 * i), 13);
        f[2] = 180;  // B
        f[4] = 97;   // C
        f[7] = 0x38;
        f[9] = 11;
        f[10] = 14;
        spec.Frames.push_back(f);
    }
    const auto song = BuildYmFile(spec);
    for (bool exact : {false, true}) {
        SCOPED_TRACE(exact ? "exact" : "band-limited");
        Options o = exact ? SampleBase() : Options{};
        const auto full = As16(RenderBytes(song, o).Bytes);
        o.Width = 100;
        EXPECT_EQ(As16(RenderBytes(song, o).Bytes), full);
        o.Width = 0;
        const auto centre = As16(RenderBytes(song, o).Bytes);
        o.Width = 50;
        const auto half = As16(RenderBytes(song, o).Bytes);
        ASSERT_EQ(centre.size(), full.size());
        ASSERT_EQ(half.size(), full.size());
        int widestSide = 0;
        for (std::size_t i = 0; i + 1 < full.size(); i += 2) {
            EXPECT_EQ(centre[i], centre[i + 1]) << i;
            const int fullSide = full[i] - full[i + 1], halfSide = half[i] - half[i + 1];
            EXPECT_NEAR(halfSide, fullSide / 2.0, 3) << i;
            EXPECT_NEAR(half[i] + half[i + 1], full[i] + full[i + 1], 3) << i;
            EXPECT_NEAR(centre[i] * 2, full[i] + full[i + 1], 3) << i;
            widestSide = std::max(widestSide, std::abs(fullSide));
        }
        EXPECT_GT(widestSide, 1000);  // the layout does spread the voices

        Options mono = o;
        mono.Channels = 1;
        mono.Width = 100;
        const auto monoFull = RenderBytes(song, mono).Bytes;
        mono.Width = 0;
        EXPECT_EQ(RenderBytes(song, mono).Bytes, monoFull);
    }
}
