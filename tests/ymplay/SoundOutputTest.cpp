// ymplay on the real default sound device: with a sound server the song plays and nothing else
// reaches stderr; without one, a single line says what is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ToolRunner.h"
#include "YmplayTestSupport.h"
#include "tests/SoundServer.h"

using namespace ymtest;

namespace {

// Sets PULSE_SERVER for the programs started meanwhile, and puts back what was there.
class PulseServerFor {
public:
    explicit PulseServerFor(const std::string& address) {
        if (const char* old = std::getenv("PULSE_SERVER")) old_ = old;
        setenv("PULSE_SERVER", address.c_str(), 1);
    }
    ~PulseServerFor() {
        if (old_)
            setenv("PULSE_SERVER", old_->c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
    }

private:
    std::optional<std::string> old_;
};

std::filesystem::path WriteSong(const std::filesystem::path& dir, const std::string& name) {
    YmSpec spec;
    spec.Magic = "YM3!";
    spec.Frames = ToneFrames(25);  // half a second
    WriteFile(dir / name, BuildYm(spec));
    return dir / name;
}

TEST(YmplaySoundOutput, PlaysThroughASoundServerWithNothingOnStderr) {
    const std::string server = soundtest::StartPulse();
    ASSERT_FALSE(server.empty()) << "could not start a PulseAudio server with a null sink";
    const auto dir = ScratchDir("sound-server");
    const auto song = WriteSong(dir, "song.ym");
    PulseServerFor pulse(server);
    const tooltest::RunResult run = tooltest::RunTool({YMPLAY_EXE, song.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::filesystem::remove_all(dir);
}

TEST(YmplaySoundOutput, WithoutASoundServerOneLineSaysWhatIsMissing) {
    const auto dir = ScratchDir("no-sound-server");
    const auto first = WriteSong(dir, "first.ym");
    const auto second = WriteSong(dir, "second.ym");
    PulseServerFor pulse(soundtest::NoServer());
    const tooltest::RunResult run = tooltest::RunTool({YMPLAY_EXE, first.string(), second.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "ymplay: no sound output could be opened; is PulseAudio or PipeWire running?\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
