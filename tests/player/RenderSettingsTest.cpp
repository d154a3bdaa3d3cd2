// The one settings value a render is set up by: checked as a whole against the published limits,
// refused with a reason where it is wrong, and giving the same bytes whatever came before.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "SongKinds.h"
#include "player/CYmPlayer.h"

namespace {

// Calls RenderInto a fixed number of times and joins the results. It does not rewind: output
// starts wherever the engine stands, so callers configure the engine first when they want bytes
// they can compare. A call that returns 0 adds nothing and does not stop the loop, so the result
// can be shorter than buffers * BufferBytes.
std::vector<std::uint8_t> Render(CYmEngine& engine, std::size_t buffers) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buffer(CYmEngine::BufferBytes);
    for (std::size_t i = 0; i < buffers; ++i) {
        const std::size_t n = engine.RenderInto(buffer);
        // One buffer serves every call, so only its first n bytes belong to this one; anything
        // after them may be left from the call before.
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

// Builds a whole settings value in which only the mode and rate differ from the defaults. Table
// rows that assign it to s therefore have to do so before changing another field, or that change
// would be overwritten.
RenderSettings BandLimited(std::uint32_t rate) {
    RenderSettings s;
    s.Mode = RenderMode::BandLimited;
    s.SampleRate = rate;
    return s;
}

// One refused setting. Change is applied to default settings, and Says must occur in the text that
// Check returns.
struct Refusal {
    const char* What;
    std::function<void(RenderSettings&)> Change;
    const char* Says;  // part of the reason
};

TEST(RenderSettingsTest, SettingsOutsideTheLimitsAreRefusedWithTheirReason) {
    // Numeric rows sit just outside a limit where there is one: 7999 and 192001 for the range
    // 8000..192000, or 999999 and 3000001 for the clock. Reasons print values in decimal, so
    // layout 0x87 is looked for as 135.
    const Refusal refusals[] = {
        {"exact at 48 kHz", [](RenderSettings& s) { s.SampleRate = 48000; }, "44100 Hz only"},
        {"band-limited below 8 kHz", [](RenderSettings& s) { s = BandLimited(7999); }, "8000..192000"},
        {"band-limited above 192 kHz", [](RenderSettings& s) { s = BandLimited(192001); }, "8000..192000"},
        {"exact 24 bits", [](RenderSettings& s) { s.Bits = 24; }, "8 or 16 bits"},
        {"12 bits", [](RenderSettings& s) { s = BandLimited(44100), s.Bits = 12; }, "12 bits"},
        {"no channels", [](RenderSettings& s) { s.Channels = 0; }, "0 channels"},
        {"three channels", [](RenderSettings& s) { s.Channels = 3; }, "3 channels"},
        {"clock below", [](RenderSettings& s) { s.Clock = 999999; }, "chip clock 999999"},
        {"clock above", [](RenderSettings& s) { s.Clock = 3000001; }, "chip clock 3000001"},
        {"negative clock", [](RenderSettings& s) { s.Clock = -2000000; }, "chip clock -2000000"},
        {"frame rate below", [](RenderSettings& s) { s.FrameRateMilli = 9999; }, "frame rate 9999"},
        {"frame rate above", [](RenderSettings& s) { s.FrameRateMilli = 1000001; }, "frame rate 1000001"},
        {"band-limited per sample", [](RenderSettings& s) { s = BandLimited(44100), s.ChipTimeBase = false; },
         "tick by tick"},
        {"layout 7", [](RenderSettings& s) { s.Layout = 7; }, "stereo layout 7"},
        {"layout 135", [](RenderSettings& s) { s.Layout = 0x87; }, "stereo layout 135"},
    };
    const std::vector<std::uint8_t> song = songkinds::BuildSong(songkinds::AllKinds().back(), 60);
    CYmEngine engine;
    ASSERT_TRUE(engine.LoadSongFromMemory("SONG.YM", song.data(), song.size()));
    RenderSettings good;
    good.Bits = 8;
    good.Channels = 1;
    // The plan is kept by value for comparison after each refusal. The two buffers rendered next
    // move the engine on, so the refusals meet an engine that is already part way through a song.
    const RenderPlan plan = engine.Configure(good);
    const std::vector<std::uint8_t> expected = Render(engine, 2);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.What);
        // A new default value for each row, so that one row's change cannot reach the next and
        // hide which setting was refused.
        RenderSettings bad;
        r.Change(bad);
        // Check returns an empty string for settings it accepts, so a row that is wrongly accepted
        // fails here as well as at the Configure call below.
        EXPECT_NE(RenderLimits::Check(bad).find(r.Says), std::string::npos) << RenderLimits::Check(bad);
        try {
            engine.Configure(bad);
            // Reached only if Configure returns normally.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            // Configure must give the very text of Check, so the two cannot drift apart in what
            // they report.
            EXPECT_EQ(e.what(), RenderLimits::Check(bad));
        }
        // Nothing was changed: the output format and the plan are those of the good settings.
        EXPECT_EQ(engine.OutputBits(), 8);
        EXPECT_EQ(engine.OutputChannels(), 1);
        EXPECT_EQ(engine.Plan().SamplesAtMost, plan.SamplesAtMost);
    }
    // After all the refusals the good settings must still start the render over: the engine had
    // already played these two buffers once.
    engine.Configure(good);
    EXPECT_EQ(Render(engine, 2), expected);
}

// Takes the limits in two rounds, all the lowest together and then all the highest, so a limit
// that is accepted alone but refused beside another would show up too.
TEST(RenderSettingsTest, EveryLimitItselfIsAccepted) {
    const std::vector<std::uint8_t> song = songkinds::BuildSong(songkinds::AllKinds().front(), 20);
    CYmEngine engine;
    ASSERT_TRUE(engine.LoadSongFromMemory("SONG.YM", song.data(), song.size()));
    for (std::uint32_t rate : {RenderLimits::MinSampleRate, RenderLimits::MaxSampleRate}) {
        RenderSettings s = BandLimited(rate);
        s.Bits = 24;
        s.Clock = static_cast<std::int32_t>(rate == RenderLimits::MinSampleRate ? RenderLimits::MinClock
                                                                                 : RenderLimits::MaxClock);
        s.FrameRateMilli = static_cast<std::uint32_t>(rate == RenderLimits::MinSampleRate ? RenderLimits::MinFrameRateMilli
                                                                                          : RenderLimits::MaxFrameRateMilli);
        // Layouts is a count and numbering starts at 0, so the last layout is one less.
        s.Layout = RenderLimits::Layouts - 1;
        EXPECT_TRUE(RenderLimits::Check(s).empty()) << RenderLimits::Check(s);
        EXPECT_EQ(engine.Configure(s).Rate, rate);
        // Facts must report the clock that was set here, not the one the song was loaded with. The
        // same holds for the frame rate below.
        EXPECT_EQ(engine.Facts().Clock, static_cast<std::uint32_t>(*s.Clock));
        EXPECT_EQ(engine.Facts().FrameRateMilli, *s.FrameRateMilli);
    }
}

// SetChipClock checks its own argument, without Configure and before a song is loaded. The
// engine's starting clock of 1773400 must survive each refused value, zero and negative ones
// included.
TEST(RenderSettingsTest, ASettingAloneOutsideItsRangeIsRefusedWhereItIsMade) {
    CYmEngine engine;
    for (std::int32_t clock : {999999, 3000001, -2000000, 0}) {
        EXPECT_THROW(engine.SetChipClock(clock), std::invalid_argument) << clock;
        EXPECT_EQ(engine.Facts().Clock, 1773400u) << clock;
    }
    RenderSettings none;
    EXPECT_THROW(engine.Configure(none), std::logic_error);  // no song to render
}

// Whatever was rendered, sought, set or configured before, the same settings give the same bytes,
// in this engine and in a fresh one, in both modes and for every kind of song.
TEST(RenderSettingsTest, TheSameSettingsGiveTheSameBytesFromAnyState) {
    for (const songkinds::SongKind& kind : songkinds::AllKinds()) {
        for (RenderMode mode : {RenderMode::Exact, RenderMode::BandLimited}) {
            SCOPED_TRACE(std::string(kind.Name) + (mode == RenderMode::Exact ? " exact" : " band-limited"));
            const std::vector<std::uint8_t> song = songkinds::BuildSong(kind, 400);
            RenderSettings settings;
            settings.Mode = mode;
            // Layout, volume, start and loop are set here to values that the other engine will
            // hold differently before it is given these settings.
            settings.Layout = 2;
            settings.Volume = 200;
            settings.Request.Start = 20000;
            settings.Request.Loop = true;
            settings.Request.Samples = 200000;

            CYmEngine fresh;
            ASSERT_TRUE(fresh.LoadSongFromMemory("SONG.YM", song.data(), song.size()));
            fresh.Configure(settings);
            const std::vector<std::uint8_t> expected = Render(fresh, 3);
            // Three full buffers show that the render did not end early, so the comparisons below
            // cover the whole length.
            ASSERT_EQ(expected.size(), 3u * CYmEngine::BufferBytes);

            // Another engine, with other settings, rendered and sought all over in between.
            CYmEngine other;
            ASSERT_TRUE(other.LoadSongFromMemory("SONG.YM", song.data(), song.size()));
            RenderSettings changed;
            changed.Bits = 8;
            changed.Channels = 1;
            changed.Clock = 1500000;
            // Allowed because this value keeps the default exact mode; the band-limited mode
            // refuses the per-sample time base.
            changed.ChipTimeBase = false;
            changed.Voices = 5;
            other.Configure(changed);
            Render(other, 4);
            other.Seek(3000);
            // These setters change the engine outside Configure. Configuring again has to replace
            // all of them: volume 3 by 200, layout 5 by 2, and the loop switched back on.
            other.SetVolume(3);
            other.SetStereoLayout(5);
            other.SetLoop(false);
            Render(other, 1);
            // The start comes from the plan that Configure returns, and the render after it must
            // begin there and not at the position left by the seek.
            EXPECT_EQ(other.Configure(settings).Start, 20000u);
            EXPECT_EQ(Render(other, 3), expected);
            // And the same engine again, after a seek back and more.
            other.Seek(100);
            Render(other, 2);
            // The settings are the same as those already in force, yet Configure must still go
            // back to sample 20000 and not treat the call as no change.
            other.Configure(settings);
            EXPECT_EQ(Render(other, 3), expected);
        }
    }
}

}  // namespace
