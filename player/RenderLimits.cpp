// The ranges the engine plays in, checked against a settings value as a whole.

#include <string>

#include "player/SongRecords.h"

// Tests the settings in a fixed order and returns the message for the first one out of range, so
// later problems stay unreported; an empty string means that all passed.
std::string RenderLimits::Check(const RenderSettings& s) {
    const bool bandLimited = s.Mode == RenderMode::BandLimited;
    // Configure passes this rate only to SetBandLimitedRate; the exact mode's Time.SampleRate is
    // not changed by it.
    if (bandLimited ? !UsableSampleRate(s.SampleRate) : s.SampleRate != ExactSampleRate)
        return "sample rate " + std::to_string(s.SampleRate) + " Hz: " +
               (bandLimited ? "the band-limited output renders at " + std::to_string(MinSampleRate) + ".." +
                                  std::to_string(MaxSampleRate) + " Hz"
                            : "the exact output renders at " + std::to_string(ExactSampleRate) + " Hz only");
    if (s.Bits != 8 && s.Bits != 16 && !(s.Bits == 24 && bandLimited))
        return std::to_string(s.Bits) + " bits per sample: " +
               (bandLimited ? "8, 16 or 24 are rendered" : "the exact output renders 8 or 16 bits");
    if (s.Channels != 1 && s.Channels != 2) return std::to_string(s.Channels) + " channels: 1 or 2 are rendered";
    // An unset clock passes, since UseSongTiming then takes the song's own or the default.
    if (s.Clock && !UsableClock(*s.Clock))
        return "chip clock " + std::to_string(*s.Clock) + " Hz: " + std::to_string(MinClock) + ".." +
               std::to_string(MaxClock);
    if (s.FrameRateMilli && !UsableFrameRate(*s.FrameRateMilli))
        return "frame rate " + std::to_string(*s.FrameRateMilli) + " mHz: " + std::to_string(MinFrameRateMilli) + ".." +
               std::to_string(MaxFrameRateMilli);
    // SetChipTimeBase ignores a switch to samples in band-limited mode, so the combination is
    // refused here.
    if (!s.ChipTimeBase && bandLimited) return "the band-limited output steps the chip tick by tick";
    // The top bit is masked off as in SetStereoLayout: 130 counts as layout 2.
    if ((s.Layout & 127) >= Layouts) return "stereo layout " + std::to_string(s.Layout) + ": 0..6";
    if (s.Width > SettingLimits::StereoWidth.High) return "stereo width " + std::to_string(s.Width) + " %: 0..100";
    return {};
}
