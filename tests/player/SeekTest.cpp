// Seeks land where an uninterrupted render from the rewind is: byte for byte in the exact mode,
// far below hearing in the band-limited mode, for every song kind, forward and back, from a
// fresh rewind, mid-render, mid-frame and mid-effect, into a loop, past the end and back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "EngineParts.h"
#include "SongKinds.h"
#include "chip/CYmGlobals.h"
#include "player/CYmPlayer.h"

namespace {

struct SeekCase {
    const char* Name;
    songkinds::SongKind Kind;
    RenderMode Mode;
    bool ChipTicks;
    std::uint8_t Bits;
    std::uint32_t Rate;
    std::vector<std::uint8_t> (*Song)(int frames) = nullptr;  // else a song of Kind
};

constexpr int SongFrames = 150;  // 3 s at 50 Hz; the song loops back to frame 5

// A YM6! song whose effect timers sit on the edges of the quiet steps. At 1,764,000 Hz a sample
// is exactly 5 chip ticks (a frame 4,410) and a timer of count c and divider d takes c * d / 10
// ticks, c * d / 50 samples, so that many events fall exactly where a seek ends. Every six frames
// the voices change: a Sync-Buzzer of one tick alone (its restart the last event before any
// target); a SID and a Sinus-SID on the same channel; a drum that ends within a frame beside a
// Sync-Buzzer on whole samples; a SID named only every other frame beside a one-tick buzzer; two
// buzzers; a drum the song lacks beside a slow SID.
std::vector<std::uint8_t> TimerEdgesSong(int frames) {
    enum : std::uint8_t { Sid = 0, Drum = 1, Sinus = 2, Buzzer = 3 };
    ymtest::YmFileSpec spec;
    spec.Magic = "YM6!";
    spec.Clock = 1764000;
    spec.LoopFrame = 5;
    spec.Drums = {ymtest::Ramp(37), ymtest::Ramp(90)};
    // Voice 1 (R1, prescaler in R6, count in R14) and voice 2 (R3, prescaler in R8, count in R15).
    auto voice = [](ymtest::Frame& f, int v, int channel, std::uint8_t kind, int prescaler, int count) {
        f[v == 0 ? 1 : 3] |= static_cast<std::uint8_t>((channel << 4) | (kind << 6));
        f[v == 0 ? 6 : 8] |= static_cast<std::uint8_t>(prescaler << 5);
        f[14 + v] = static_cast<std::uint8_t>(count);
    };
    for (int i = 0; i < frames; ++i) {
        ymtest::Frame f = songkinds::MovingFrame(i);
        f[1] &= 0x0F;
        f[3] &= 0x0F;
        f[6] &= 0x1F;
        f[8] = 12;
        f[9] = 9;
        f[10] = 0x1C;
        // The channels' bytes first: voice 2's prescaler shares R8 with channel A's level.
        switch ((i / 6) % 6) {
        case 0:
            f[8] = 0x0A;
            voice(f, 0, 1, Buzzer, 2, 1);  // 1 tick, a fifth of a sample
            break;
        case 1:
            // On the same channel, both slow: the later write stands until the next event.
            voice(f, 0, 1, Sid, 1, i % 2 == 0 ? 250 : 200);  // 100 or 80 ticks
            voice(f, 1, 1, Sinus, 2, 150);                   // 150 ticks, 30 samples
            break;
        case 2:
            f[8] = 0;
            f[9] = 0x0E;
            voice(f, 0, 1, Drum, 1, 20);    // 8 ticks: drum 0's 37 samples end within the frame
            voice(f, 1, 2, Buzzer, 1, 50);  // 20 ticks, 4 samples
            break;
        case 3:
            f[9] = 0x08;
            if (i % 2 == 0) voice(f, 0, 3, Sid, 4, 3);  // 15 ticks, 3 samples
            voice(f, 1, 2, Buzzer, 2, 1);
            break;
        case 4:
            f[8] = 0x18;
            f[10] = 0x1C;
            voice(f, 0, 1, Buzzer, 1, 7);  // 2.8 ticks, falling from the top
            voice(f, 1, 3, Buzzer, 2, 3);  // 3 ticks, rising from the bottom
            break;
        default:
            f[8] = 5;
            voice(f, 0, 1, Drum, 1, 5);   // drum 5 is missing: the voice stops at once
            voice(f, 1, 2, Sid, 1, 250);  // 100 ticks
            break;
        }
        spec.Frames.push_back(f);
    }
    return ymtest::BuildYmFile(spec);
}

void Prepare(TestEngine& engine, const std::vector<std::uint8_t>& song, const SeekCase& c, bool loop = true) {
    ASSERT_TRUE(engine.LoadSongFromMemory("SONG.YM", song.data(), song.size()));
    engine.Renderer().SetRenderMode(c.Mode);
    engine.Renderer().SetBandLimitedRate(c.Rate);
    engine.Renderer().SetOutputFormat(c.Bits, 2);
    engine.Renderer().SetChipTimeBase(c.ChipTicks);
    engine.SetLoop(loop);
    engine.Renderer().RestartNoise();
    engine.Renderer().ResetChip();
}

std::size_t SampleBytes(const SeekCase& c) { return c.Bits / 8u * 2u; }

// The next `samples` samples, or fewer when the song ends first.
std::vector<std::uint8_t> Take(TestEngine& engine, std::size_t samples, const SeekCase& c) {
    std::vector<std::uint8_t> out(samples * SampleBytes(c));
    std::size_t filled = 0;
    while (filled < out.size()) {
        const std::size_t n = engine.RenderInto({out.data() + filled, out.size() - filled});
        if (n == 0) break;
        filled += n;
    }
    out.resize(filled);
    return out;
}

std::vector<double> Values(const std::vector<std::uint8_t>& bytes, int bits) {
    const std::size_t width = static_cast<std::size_t>(bits / 8);
    std::vector<double> values(bytes.size() / width);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::int32_t v = 0;
        for (std::size_t b = 0; b < width; ++b) v |= std::int32_t{bytes[i * width + b]} << (8 * b);
        const int unused = 32 - bits;
        values[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << unused) >> unused;
    }
    return values;
}

// How far below the reference the difference lies, in dB of power.
double DifferenceBelowSignal(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want, int bits) {
    const std::vector<double> a = Values(got, bits), b = Values(want, bits);
    double signal = 0, error = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        signal += b[i] * b[i];
        error += (a[i] - b[i]) * (a[i] - b[i]);
    }
    if (error == 0) return 1000;
    return 10 * std::log10(signal / error);
}

class SeekTest : public testing::TestWithParam<SeekCase> {};

TEST_P(SeekTest, LandsWhereAnUninterruptedRenderIs) {
    const SeekCase& c = GetParam();
    const std::vector<std::uint8_t> song = c.Song ? c.Song(SongFrames) : songkinds::BuildSong(c.Kind, SongFrames);

    TestEngine reference;
    Prepare(reference, song, c);
    const std::uint32_t rate = reference.OutputRate();
    const std::size_t total = 7 * rate;  // two and a half rounds of the song
    const std::vector<std::uint8_t> whole = Take(reference, total, c);
    ASSERT_EQ(whole.size(), total * SampleBytes(c));

    TestEngine engine;
    Prepare(engine, song, c);
    constexpr std::size_t Window = 3000;
    auto expectAt = [&](std::uint64_t target, const char* what) {
        SCOPED_TRACE(std::string(what) + " at sample " + std::to_string(target));
        ASSERT_TRUE(engine.Seek(target));
        ASSERT_EQ(engine.Position(), target);
        const std::vector<std::uint8_t> got = Take(engine, Window, c);
        const auto from = whole.begin() + static_cast<std::ptrdiff_t>(target * SampleBytes(c));
        const std::vector<std::uint8_t> want(from, from + static_cast<std::ptrdiff_t>(got.size()));
        ASSERT_EQ(got.size(), Window * SampleBytes(c));
        if (c.Mode == RenderMode::Exact) {
            ASSERT_TRUE(got == want);
        } else {
            EXPECT_GE(DifferenceBelowSignal(got, want, c.Bits), 90.0);
        }
    };
    const std::uint64_t frame = rate / 50;
    expectAt(0, "from the rewind");
    Take(engine, 1234, c);  // mid-render, mid-frame
    expectAt(frame * 37 + 301, "forward, mid-frame");
    expectAt(frame * 120 + 1, "far forward");
    expectAt(frame * 12 + 17, "back, mid-effect");
    expectAt(frame * 12 + 17 + Window + 5, "just ahead");
    expectAt(frame * 40, "on a frame boundary");
    expectAt(frame * 43 + 2, "just past a frame boundary");
    expectAt(rate * 5 + 11, "into the loop");
    expectAt(rate / 3, "back near the start");
    expectAt(rate * 6, "forward past many kept states");
    expectAt(rate * 2 + 999, "back between kept states");

    // Targets all over, back and forth: wherever one lands, a sample, a frame or an effect event
    // may end exactly there.
    std::uint64_t seed = 12345;
    const int seeks = c.Mode == RenderMode::Exact ? 300 : 12;
    for (int i = 0; i < seeks; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const std::uint64_t target = (seed >> 33) % (total - Window);
        expectAt(target, "anywhere");
    }
}

// The time a seek passes without sound takes an effect song's timer steps many at a time: after
// every fill, ending wherever its buffer does, the sequencer and the chip stand exactly where
// fills that take the steps one by one leave them.
TEST_P(SeekTest, QuietStepsMoveTheStateAsSingleStepsDo) {
    const SeekCase& c = GetParam();
    const std::vector<std::uint8_t> song = c.Song ? c.Song(SongFrames) : songkinds::BuildSong(c.Kind, SongFrames);
    struct State {
        SequencerState Sequencer;
        CYmGlobals::ChipSnapshot Chip;
        std::uint32_t Samples;
        bool Ended;
        bool operator==(const State&) const = default;
    };
    auto pass = [&](bool quiet) {
        TestEngine engine;
        Prepare(engine, song, c);
        CYmGlobals::SampleRenderer =
            CYmGlobals::SilentRendererFor(engine.Timing().ChipTimeBase, c.Mode == RenderMode::BandLimited);
        engine.Sequencer().SetQuietPass(quiet);
        std::vector<State> states;
        std::uint64_t seed = 777;
        std::uint64_t samples = 0;
        while (samples < 7u * engine.OutputRate() && !engine.HasEnded()) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            CYmGlobals::BufferCapacity = 1 + static_cast<std::uint32_t>((seed >> 33) % (engine.OutputRate() / 10));
            engine.Sequencer().Fill(samples);
            samples += CYmGlobals::SamplesInBuffer;
            State state{engine.Course(), {}, CYmGlobals::SamplesInBuffer, engine.HasEnded()};
            CYmGlobals::SaveChipSnapshot(state.Chip);
            states.push_back(state);
        }
        return states;
    };
    const std::vector<State> stepwise = pass(false);
    const std::vector<State> quiet = pass(true);
    ASSERT_EQ(quiet.size(), stepwise.size());
    ASSERT_GT(stepwise.size(), 100u);
    for (std::size_t i = 0; i < stepwise.size(); ++i) ASSERT_TRUE(quiet[i] == stepwise[i]) << "after fill " << i;
}

const SeekCase PlainExact{"YM3", songkinds::AllKinds()[1], RenderMode::Exact, true, 16, 44100};

TEST(SeekEndTest, PastTheEndEndsTheSongAndASeekBackPlaysAgain) {
    const std::vector<std::uint8_t> song = songkinds::BuildSong(PlainExact.Kind, 100);
    TestEngine engine;
    Prepare(engine, song, PlainExact, false);
    const std::vector<std::uint8_t> whole = Take(engine, 10 * 44100, PlainExact);
    const std::uint64_t length = whole.size() / 4;
    ASSERT_EQ(length, 100u * 882);

    // The song's own end.
    ASSERT_TRUE(engine.Seek(length + 5000));
    EXPECT_TRUE(engine.HasEnded());
    EXPECT_EQ(engine.Position(), length);
    std::vector<std::uint8_t> buffer(4096);
    EXPECT_EQ(engine.RenderInto(buffer), 0u);
    ASSERT_TRUE(engine.Seek(1000));
    EXPECT_FALSE(engine.HasEnded());
    EXPECT_TRUE(Take(engine, length - 1000, PlainExact) ==
                std::vector<std::uint8_t>(whole.begin() + 4000, whole.end()));

    // A planned end: a seek stops there as a render does.
    RenderRequest request;
    request.Samples = 30000;
    engine.Renderer().ApplyRender(request);
    ASSERT_TRUE(engine.Seek(40000));
    EXPECT_TRUE(engine.HasEnded());
    EXPECT_EQ(engine.Position(), 30000u);
    ASSERT_TRUE(engine.Seek(29000));
    EXPECT_EQ(Take(engine, 5000, PlainExact).size(), 1000u * 4);
}

TEST(SeekEndTest, AfterATimingChangeLandsWhereThatTimingRendersFromTheStart) {
    const std::vector<std::uint8_t> song = songkinds::BuildSong(songkinds::AllKinds().back(), 100);
    TestEngine engine;
    Prepare(engine, song, PlainExact);
    engine.SetChipClock(1000000);
    engine.Renderer().ResetChip();
    const std::vector<std::uint8_t> whole = Take(engine, 60000, PlainExact);

    Prepare(engine, song, PlainExact);
    Take(engine, 20000, PlainExact);
    engine.SetChipClock(1000000);
    ASSERT_TRUE(engine.Seek(50000));
    EXPECT_TRUE(Take(engine, 10000, PlainExact) == std::vector<std::uint8_t>(whole.begin() + 200000, whole.end()));
}

std::vector<SeekCase> SeekCases() {
    std::vector<SeekCase> cases;
    for (const auto& kind : songkinds::AllKinds()) {
        cases.push_back({kind.Name, kind, RenderMode::Exact, true, 16, 44100});
        cases.push_back({kind.Name, kind, RenderMode::BandLimited, true, 24, 48000});
    }
    const songkinds::SongKind& ym6 = songkinds::AllKinds().back();
    cases.push_back({"YM6PerSample", ym6, RenderMode::Exact, false, 16, 44100});
    cases.push_back({"YM3PerSample", songkinds::AllKinds()[1], RenderMode::Exact, false, 8, 44100});
    cases.push_back({"YM6At8k", ym6, RenderMode::BandLimited, true, 16, 8000});
    cases.push_back({"YM5At192k", songkinds::AllKinds()[3], RenderMode::BandLimited, true, 16, 192000});
    cases.push_back({"TimerEdges", ym6, RenderMode::Exact, true, 16, 44100, TimerEdgesSong});
    cases.push_back({"TimerEdgesPerSample", ym6, RenderMode::Exact, false, 16, 44100, TimerEdgesSong});
    cases.push_back({"TimerEdges", ym6, RenderMode::BandLimited, true, 24, 44100, TimerEdgesSong});
    return cases;
}

void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.Name; }

INSTANTIATE_TEST_SUITE_P(Songs, SeekTest, testing::ValuesIn(SeekCases()), [](const auto& info) {
    const SeekCase& c = info.param;
    return std::string(c.Name) + (c.Mode == RenderMode::Exact ? "Exact" : "BandLimited") + std::to_string(c.Bits);
});

}  // namespace
