// The renderer's settings: its defaults, each setting with the values derived from it, and the
// one settings value that sets them all up and rewinds.

#include "player/Renderer.h"

#include <cmath>
#include <stdexcept>

#include "chip/ChipTurn.h"
#include "player/Snapshot.h"

namespace {

constexpr std::int32_t DefaultClock = SettingLimits::FallbackClock;
constexpr std::uint32_t DefaultFrameRateMilli = SettingLimits::FallbackFrameRateMilli;

// Rounds to nearest, ties to even (the default rounding mode).
template <typename T>
T Rounded(double x) {
    return static_cast<T>(std::nearbyint(x));
}

}  // namespace

SongRenderer::SongRenderer(const CYmSong& song)
    : Seat(std::make_unique<CYmGlobals::ChipSeat>()),
      Song(song),
      Seq(song, Time, Views),
      History(std::make_unique<PlaybackHistory>()),
      Scratch(std::make_unique_for_overwrite<std::uint8_t[]>(BufferBytes)) {}

SongRenderer::~SongRenderer() { CYmGlobals::ChipTurn::Leave(*Seat); }

// The values that follow from ChipClock: one copy of each formula for every setter.
void SongRenderer::DeriveTimerClock() { Time.TimerClock = Rounded<std::uint32_t>(Time.ChipClock * 1.25); }

void SongRenderer::DeriveTicksPerSample() {
    const CYmGlobals::ChipTurn turn(*Seat);
    CYmGlobals::TicksPerSample = Rounded<std::uint32_t>(8192.0 / Time.SampleRate * Time.ChipClock);
    CYmGlobals::SampleClock = CYmGlobals::TicksPerSample;
    CYmGlobals::SetBandLimitedTiming(Time.ChipClock, BandLimitedRate);
}

void SongRenderer::DeriveFrameTicks() {
    Time.FrameLenTicks = Time.ChipClock / (Time.FrameRate / 1000.0 * 8.0);
    Time.ChipTicksPerFrame = Rounded<std::uint16_t>(Time.FrameLenTicks);
}

void SongRenderer::DeriveFrameSamples() {
    Time.FrameLenSamples = static_cast<double>(Time.SampleRate) / Time.FrameRate * 1000.0;
    Time.SamplesPerFrame = Rounded<std::uint16_t>(Time.FrameLenSamples);
}

void SongRenderer::DeriveBufferCapacity() {
    const CYmGlobals::ChipTurn turn(*Seat);
    CYmGlobals::BufferCapacity = Rounded<std::uint32_t>(BufferBytes / (BitsPerSample / 8.0));
}

void SongRenderer::SetDefaults() {
    const CYmGlobals::ChipTurn turn(*Seat);
    ResetChip();
    Volume = 255;
    VolumeMax = 255;
    Time.SampleRate = 44100;
    Time.ChipClock = 1773400;
    Time.Mode = RenderMode::Exact;
    BandLimitedRate = 44100;
    DeriveTimerClock();
    Time.FrameRate = 50000;
    DeriveTicksPerSample();
    DeriveFrameTicks();
    DeriveFrameSamples();
    BitsPerSample = 16;
    DeriveBufferCapacity();
    Time.Channels = 2;
    PanAL = 255;
    PanAR = 13;
    PanBL = 170;
    PanBR = 170;
    PanCL = 13;
    PanCR = 255;
    CYmGlobals::SampleRenderer = CYmGlobals::RenderTick16Stereo;
    SetChipTimeBase(true);
    BuildLevelTables();
    Playing.store(false);
    Seq.SetLoop(false);
}

void SongRenderer::SongLoaded() {
    History->Forget();
    Configured = false;
    Seq.TakeSong();
    if (!Song.Loaded) return;
    // A VTX or PSG song plays at the timing it states (or its format implies) from the start.
    if (Song.KindOf() == YmSongKind::Vtx || Song.KindOf() == YmSongKind::Psg)
        UseSongTiming();
    else
        SetChipClock(DefaultClock);
    BuildLevelTables();
}

void SongRenderer::SetChipClock(std::uint32_t clock) {
    Time.ChipClock = clock;
    DeriveTimerClock();
    DeriveTicksPerSample();
    DeriveFrameTicks();
}

// The bounds of the frame rate keep both frame lengths within their 16-bit fields at every
// allowed clock.
void SongRenderer::SetFrameRate(std::uint32_t milliHz) {
    Time.FrameRate = milliHz;
    DeriveFrameTicks();
    DeriveFrameSamples();
}

void SongRenderer::SetOutputFormat(std::uint8_t bits, std::int32_t channels) {
    BitsPerSample = bits;
    Time.Channels = channels;
    DeriveBufferCapacity();
    SelectRenderer();
    BuildLevelTables();
}

// The band-limited mode counts time in chip ticks. Back in the exact mode, 24-bit output falls
// back to 16 bits.
void SongRenderer::SetRenderMode(RenderMode mode) {
    if (mode == Time.Mode) return;
    if (mode == RenderMode::BandLimited) SetChipTimeBase(true);
    Time.Mode = mode;
    if (Time.Mode == RenderMode::Exact && BitsPerSample == 24) {
        SetOutputFormat(16, Time.Channels);
        return;
    }
    SelectRenderer();
}

void SongRenderer::SetBandLimitedRate(std::uint32_t hz) {
    const CYmGlobals::ChipTurn turn(*Seat);
    BandLimitedRate = hz;
    CYmGlobals::SetBandLimitedTiming(Time.ChipClock, BandLimitedRate);
}

void SongRenderer::UseSongTiming(std::optional<std::int32_t> clock, std::optional<std::uint32_t> frameRateMilli) {
    const std::int32_t stated = RenderLimits::UsableClock(Song.MasterClock) ? Song.MasterClock : DefaultClock;
    SetChipClock(static_cast<std::uint32_t>(clock.value_or(stated)));
    SetFrameRate(frameRateMilli.value_or(RenderLimits::UsableFrameRate(Song.FrameRateMilli)
                                             ? static_cast<std::uint32_t>(Song.FrameRateMilli)
                                             : DefaultFrameRateMilli));
}

RenderPlan SongRenderer::Configure(const RenderSettings& s) {
    const CYmGlobals::ChipTurn turn(*Seat);
    // In the order the settings depend on each other: the mode picks the time base and the bits
    // it allows, the timing needs the rates.
    Seq.TakeSong();  // every frame again, before the request limits them
    SetRenderMode(s.Mode);
    SetBandLimitedRate(s.SampleRate);
    SetOutputFormat(s.Bits, s.Channels);
    UseSongTiming(s.Clock, s.FrameRateMilli);
    SetChipTimeBase(s.ChipTimeBase);
    SetStereoLayout(s.Layout);
    SetChip(s.Chip);
    SetVolume(s.Volume);
    SetVoiceMask(s.Voices);
    const RenderPlan plan = ApplyRender(s.Request);
    Configured = true;
    StartOver();
    Seek(plan.Start);
    return plan;
}

std::string RenderLimits::Check(const RenderSettings& s) {
    const bool bandLimited = s.Mode == RenderMode::BandLimited;
    if (bandLimited ? !UsableSampleRate(s.SampleRate) : s.SampleRate != ExactSampleRate)
        return "sample rate " + std::to_string(s.SampleRate) + " Hz: " +
               (bandLimited ? "the band-limited output renders at " + std::to_string(MinSampleRate) + ".." +
                                  std::to_string(MaxSampleRate) + " Hz"
                            : "the exact output renders at " + std::to_string(ExactSampleRate) + " Hz only");
    if (s.Bits != 8 && s.Bits != 16 && !(s.Bits == 24 && bandLimited))
        return std::to_string(s.Bits) + " bits per sample: " +
               (bandLimited ? "8, 16 or 24 are rendered" : "the exact output renders 8 or 16 bits");
    if (s.Channels != 1 && s.Channels != 2) return std::to_string(s.Channels) + " channels: 1 or 2 are rendered";
    if (s.Clock && !UsableClock(*s.Clock))
        return "chip clock " + std::to_string(*s.Clock) + " Hz: " + std::to_string(MinClock) + ".." +
               std::to_string(MaxClock);
    if (s.FrameRateMilli && !UsableFrameRate(*s.FrameRateMilli))
        return "frame rate " + std::to_string(*s.FrameRateMilli) + " mHz: " + std::to_string(MinFrameRateMilli) + ".." +
               std::to_string(MaxFrameRateMilli);
    if (!s.ChipTimeBase && bandLimited) return "the band-limited output steps the chip tick by tick";
    if ((s.Layout & 127) >= Layouts) return "stereo layout " + std::to_string(s.Layout) + ": 0..6";
    return {};
}
