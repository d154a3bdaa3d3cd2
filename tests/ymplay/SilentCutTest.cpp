// Songs whose register data end early: completed and played with a warning while any voice is
// still given a level, refused with the reason where nothing of them could sound.
#include <gtest/gtest.h>

#include "YmplayTestSupport.h"

using namespace ymtest;

namespace {

// A frame with every level at 0 and a DigiDrum started on channel B, which sets B's level itself.
Frame DrumOnlyFrame() {
    Frame f = EffectsFrame();
    f[1] = 0;          // voice 1 off
    f[8] = 1 << 5;     // voice 2 prescaler: divide by 4; level A 0
    f[10] = 0;         // level C 0
    return f;
}

}  // namespace

TEST(YmplaySilentCut, ASongCutBeforeAnyLevelIsRefusedAndOneThatPartlySoundsPlays) {
    constexpr std::size_t frames = 50;
    struct Case {
        const char* name;
        std::string magic;
        bool interleaved;
        std::vector<Frame> body;
        std::size_t keep;  // register bytes kept of frames * 16
        bool refused;
    };
    const std::vector<Frame> tones = ToneFrames(frames);
    std::vector<Frame> quietThenTone(frames, ToneFrame(284, 0));
    quietThenTone[3] = ToneFrame(284, 9);
    const Case cases[] = {
        // Interleaved: every frame's R0..R7, nothing of R8: no level is ever set.
        {"interleaved, cut before R8", "YM5!", true, tones, 8 * frames, true},
        {"interleaved, cut in R0", "YM6!", true, tones, 10, true},
        {"interleaved, R8 of the first frame kept", "YM5!", true, tones, 8 * frames + 1, false},
        // A later frame's level, kept, sounds from there on.
        {"interleaved, one level set in the kept part", "YM6!", true, quietThenTone, 8 * frames + 4, false},
        {"interleaved, the only level set is cut off", "YM6!", true, quietThenTone, 8 * frames + 3, true},
        // Frame by frame: the first frame whole already gives a level.
        {"frames, first frame whole", "YM5!", false, tones, 16, false},
        {"frames, cut inside the first frame", "YM5!", false, tones, 8, true},
        // A DigiDrum sets its voice's level itself.
        {"frames, a DigiDrum alone", "YM6!", false, std::vector<Frame>(frames, DrumOnlyFrame()), 16 * 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YmFileSpec spec;
        spec.Magic = c.magic;
        spec.Interleaved = c.interleaved;
        spec.Frames = c.body;
        spec.Drums = {Ramp(64)};
        spec.EndMarker = false;
        std::vector<std::uint8_t> bytes = BuildYmFile(spec);
        const std::size_t missing = frames * 16 - c.keep;
        bytes.resize(bytes.size() - missing);

        const Rendered r = RenderBytes(bytes);
        EXPECT_EQ(r.Loaded, !c.refused) << r.Reason;
        if (c.refused) {
            EXPECT_EQ(r.Reason, "the register data end " + std::to_string(missing) +
                                    " bytes early, before any voice is given a level: nothing of the song can sound");
            continue;
        }
        // What is kept is heard.
        const auto values = As16(r.Bytes);
        EXPECT_TRUE(std::any_of(values.begin(), values.end(), [&](std::int16_t v) { return v != values.front(); }));
        // --strict refuses it all the same, as cut short.
        ymplay::Options strict;
        strict.Strict = true;
        EXPECT_FALSE(RenderBytes(bytes, strict).Loaded);
    }
}
