// ymplay on the real default sound device: with a sound server the whole song is heard and
// nothing reaches stderr; without one, a single line says what is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
    YmFileSpec spec;
    spec.Magic = "YM3!";
    spec.Frames = ToneFrames(25);  // half a second
    WriteFile(dir / name, BuildYmFile(spec));
    return dir / name;
}

// The span from the first to the last value above the threshold, in samples.
std::size_t SoundingSpan(const std::vector<float>& x, float threshold) {
    std::size_t first = x.size(), last = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) <= threshold) continue;
        first = std::min(first, i);
        last = i;
    }
    return first < x.size() ? last - first + 1 : 0;
}

TEST(YmplaySoundOutput, PlaysThroughASoundServerToTheLastFrameWithNothingOnStderr) {
    const std::string server = soundtest::StartPulse();
    ASSERT_FALSE(server.empty()) << "could not start a PulseAudio server with a null sink";
    const auto dir = ScratchDir("sound-server");
    YmFileSpec spec;
    spec.Magic = "YM3!";
    spec.Frames = ToneFrames(100);  // two seconds of one steady tone
    WriteFile(dir / "song.ym", BuildYmFile(spec));

    soundtest::MonitorRecorder recorder(server, dir / "heard.raw");
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(recorder.WaitUntilRecording(std::chrono::seconds(10)));
    PulseServerFor pulse(server);
    const tooltest::RunResult run = tooltest::RunTool({YMPLAY_EXE, (dir / "song.ym").string()});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    recorder.Finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The end of the song is heard too: what the device still held when the song ended plays out.
    const double heardSeconds = static_cast<double>(SoundingSpan(recorder.Mono(), 100.0f)) / 44100;
    EXPECT_GT(heardSeconds, 1.97);
    EXPECT_LT(heardSeconds, 2.1);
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
