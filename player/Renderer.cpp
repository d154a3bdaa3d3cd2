// The renderer: its settings, each with the values derived from it, and the one settings value
// that sets them all up and rewinds; the time base; the plan of a request and the output's end;
// the one render operation; seeking, and the playback states kept on the way.

#include "player/Renderer.h"

#include <algorithm>
#include <cmath>

#include "chip/ChipTurn.h"
#include "player/LevelTables.h"
#include "player/OutputEnd.h"
#include "player/RenderPlan.h"
#include "player/Snapshot.h"

using namespace CYmGlobals;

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
    SetStereoWidth(s.Width);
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

// ---- Levels -------------------------------------------------------------------------

void SongRenderer::BuildLevelTables() {
    const CYmGlobals::ChipTurn turn(*Seat);
    LevelRecipe recipe;
    recipe.Weights = StereoWeights();
    recipe.WidthPercent = WidthPercent;
    recipe.Channels = Time.Channels;
    recipe.Bits = BitsPerSample;
    recipe.Chip = ChipInEffect();
    recipe.Volume = Volume;
    recipe.VolumeMax = VolumeMax;
    recipe.Voices = VoicesHeard;
    CYmGlobals::PublishLevelTables(MakeLevelTables(recipe));
}

void SongRenderer::SetStereoLayout(std::uint8_t mode) {
    const std::uint8_t layout = mode & 127;
    if (layout < RenderLimits::Layouts) {
        const LayoutWeights w = StereoLayoutWeights(layout);
        PanAL = w[0];
        PanAR = w[1];
        PanBL = w[2];
        PanBR = w[3];
        PanCL = w[4];
        PanCR = w[5];
    }
    BuildLevelTables();
}

void SongRenderer::SetStereoWidth(std::uint8_t percent) {
    WidthPercent = percent;
    BuildLevelTables();
}

void SongRenderer::SetVoiceMask(unsigned mask) {
    VoicesHeard = static_cast<std::uint8_t>(mask & RenderLimits::AllVoices);
    BuildLevelTables();
}

void SongRenderer::SetChip(std::optional<ChipModel> chip) {
    ChipOverride = chip;
    BuildLevelTables();
}

void SongRenderer::SetVolume(std::uint8_t volume) {
    Volume = volume;
    BuildLevelTables();
}

// ---- Time base ----------------------------------------------------------------------

void SongRenderer::SetChipTimeBase(bool chipTicks) {
    const CYmGlobals::ChipTurn turn(*Seat);
    if (chipTicks == Time.ChipTimeBase) return;
    if (!chipTicks && Time.Mode == RenderMode::BandLimited) return;  // band-limited steps are placed by the tick
    Time.ChipTimeBase = chipTicks;
    const double ticksPerSecond = static_cast<double>(Time.ChipClock / 8);
    const double samplesPerSecond = static_cast<double>(Time.SampleRate);
    // An open frame and the effect timers keep their length in time, now counted in the new unit.
    const double divisor = chipTicks ? samplesPerSecond : ticksPerSecond;
    const double multiplier = chipTicks ? ticksPerSecond : samplesPerSecond;
    Seq.RescaleTimers(divisor, multiplier);
    CYmGlobals::RescaleCountdown(divisor, multiplier);
    SelectRenderer();
}

void SongRenderer::SelectRenderer() {
    const CYmGlobals::ChipTurn turn(*Seat);
    CYmGlobals::SampleRenderer = Time.Mode == RenderMode::BandLimited
                                     ? CYmGlobals::BandLimitedRendererFor(BitsPerSample, Time.Channels)
                                     : CYmGlobals::RendererFor(Time.ChipTimeBase, BitsPerSample, Time.Channels);
}

// ---- Plan and output end ------------------------------------------------------------

RenderPlan SongRenderer::ApplyRender(const RenderRequest& request) {
    // With a number of loops the song loops on and the output ends after the last one.
    const bool looping = request.Loop || request.Loops;
    Seq.SetLoop(looping);
    // The sequencer's own end test then stops the song right after that frame.
    if (request.Frames) Seq.LimitFrames(*request.Frames);
    PlanFacts facts;
    facts.Rate = OutputRate();
    facts.FrameRateMilli = Time.FrameRate;
    facts.LoopStart = Song.LoopTarget();
    facts.FrameCount = Song.FrameCount;
    facts.FramesToPlay = Seq.FramesToPlay();
    facts.Looping = looping;
    facts.BandLimited = Time.Mode == RenderMode::BandLimited;
    facts.RunOnBytes = BufferBytes;
    facts.DefaultFadeSeconds = DefaultFadeSeconds;
    facts.EndRampSeconds = EndRampSeconds;
    const RenderPlan plan = PlanRender(request, facts);
    SetOutputEnd(plan.End, plan.Fade);
    AppliedPlan = plan;
    return plan;
}

void SongRenderer::SetOutputEnd(std::optional<std::uint64_t> end, std::uint64_t fade) {
    OutputEnd = end;
    FadeLength = end ? std::min(fade, *end) : 0;
}

std::uint64_t SongRenderer::CountOutput(std::uint64_t samples) {
    const std::uint64_t first = OutputSamples;
    if (OutputEnd && first + samples >= *OutputEnd) {
        samples = *OutputEnd > first ? *OutputEnd - first : 0;
        Seq.SetEnded(true);
    }
    OutputSamples = first + samples;
    return samples;
}

std::size_t SongRenderer::EndOutput(std::uint8_t* data, std::size_t bytes) {
    const std::size_t valueBytes = BitsPerSample / 8u;
    const std::size_t channels = static_cast<std::size_t>(Time.Channels);
    const std::uint64_t first = OutputSamples;
    const std::uint64_t samples = CountOutput(bytes / (valueBytes * channels));
    if (OutputEnd) FadeBeforeEnd({data, first, samples, valueBytes, channels}, *OutputEnd, FadeLength);
    return static_cast<std::size_t>(samples) * channels * valueBytes;
}

// ---- Rewinding and rendering ---------------------------------------------------------

void SongRenderer::ResetChip() {
    const CYmGlobals::ChipTurn turn(*Seat);
    Seq.ToFirstFrame();
    CYmGlobals::ResetRegisters();
    if (Playing.load()) return;  // a running playback keeps its generators and frame count
    ResetGenerators();
    Seq.State.FramesPlayed = 0;
    OutputSamples = 0;
    Seq.SetEnded(false);
    PlaybackState start;
    SaveState(start);
    History->Rewound(start, HistoryTiming());
}

void SongRenderer::ResetGenerators() {
    const CYmGlobals::ChipTurn turn(*Seat);
    CYmGlobals::ClearGenerators(Scratch.get());
}

void SongRenderer::RestartNoise() {
    const CYmGlobals::ChipTurn turn(*Seat);
    CYmGlobals::SeedNoise(0);
}

void SongRenderer::StartOver() {
    const CYmGlobals::ChipTurn turn(*Seat);
    if (Configured) RestartNoise();
    ResetChip();
}

std::size_t SongRenderer::RenderInto(std::span<std::uint8_t> out) noexcept {
    const CYmGlobals::ChipTurn turn(*Seat);
    if (!Seq.HasSong() || Seq.HasEnded()) return 0;
    const std::size_t valueBytes = BitsPerSample / 8u;
    const std::size_t sampleBytes = valueBytes * static_cast<std::size_t>(Time.Channels);
    // The renderers stop at the capacity after a whole sample, so it counts whole samples only.
    const std::size_t bytes = std::min<std::size_t>(out.size(), BufferBytes) / sampleBytes * sampleBytes;
    if (bytes == 0) return 0;
    CYmGlobals::OutPtr = out.data();
    CYmGlobals::BufferCapacity = static_cast<std::uint32_t>(bytes / valueBytes);
    Seq.Fill(OutputSamples);
    const std::size_t written = EndOutput(out.data(), std::size_t{CYmGlobals::SamplesInBuffer} * valueBytes);
    KeepState();
    return written;
}

// ---- Seeking and the states kept ------------------------------------------------------
// A seek lands where an uninterrupted render from the rewind would be. Time before the target
// passes without sound: the silent renderers move the chip through each frame in closed form
// while the sequencer and effects run as they would. A seek back starts from the latest state
// kept on the way.

void SongRenderer::SaveState(PlaybackState& s) const {
    SaveChipSnapshot(s.Chip);
    s.Sequencer = Seq.State;
    s.OutputSamples = OutputSamples;
    s.SongEnded = Seq.HasEnded();
}

void SongRenderer::RestoreState(const PlaybackState& s) {
    RestoreChipSnapshot(s.Chip);
    Seq.State = s.Sequencer;
    OutputSamples = s.OutputSamples;
    Seq.SetEnded(s.SongEnded);
}

PlaybackTiming SongRenderer::HistoryTiming() const {
    return {Time.ChipClock, Time.FrameRate, Time.SampleRate, TicksPerSample,  BandLimitedRate,
            Time.Mode,      Time.ChipTimeBase, Seq.LoopOn(), Seq.FramesToPlay()};
}

void SongRenderer::KeepState() {
    if (Seq.HasEnded()) return;
    if (PlaybackState* slot = History->SlotFor(OutputSamples, HistoryTiming())) SaveState(*slot);
}

void SongRenderer::Rewind() {
    if (History->HasStart()) RestoreState(History->Start());
    ResetChip();
}

void SongRenderer::PassSilently(std::uint64_t samples) {
    const Routine sounding = SampleRenderer;
    SampleRenderer = SilentRendererFor(Time.ChipTimeBase, Time.Mode == RenderMode::BandLimited);
    Seq.SetQuietPass(true);
    while (samples > 0 && !Seq.HasEnded()) {
        // The silent renderers count samples, not values, against the capacity.
        BufferCapacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(samples, 0xFFFF));
        Seq.Fill(OutputSamples);
        const std::uint64_t passed = CountOutput(SamplesInBuffer);
        if (passed == 0) break;
        samples -= std::min(passed, samples);
        KeepState();
    }
    Seq.SetQuietPass(false);
    SampleRenderer = sounding;
}

void SongRenderer::RenderAndDrop(std::uint64_t samples) {
    const std::size_t sampleBytes = BitsPerSample / 8u * static_cast<std::size_t>(Time.Channels);
    while (samples > 0) {
        const std::uint64_t chunk = std::min<std::uint64_t>(samples, BufferBytes / sampleBytes);
        const std::size_t written = RenderInto({Scratch.get(), static_cast<std::size_t>(chunk * sampleBytes)});
        if (written == 0) return;
        samples -= written / sampleBytes;
    }
}

bool SongRenderer::Seek(std::uint64_t target) {
    const CYmGlobals::ChipTurn turn(*Seat);
    if (!CanRender() || Playing.load()) return false;
    // Settings changed since the rewind: the song starts over under the new ones.
    if (!History->Fits(HistoryTiming())) Rewind();
    const bool bandLimited = Time.Mode == RenderMode::BandLimited;
    const std::uint64_t here = OutputSamples;
    if (Seq.HasEnded() && here <= target) return true;  // nothing more to pass
    const bool fromHere = !Seq.HasEnded() && here <= target;

    if (!bandLimited) {
        const PlaybackState& kept = History->Before(target);
        if (!fromHere || kept.OutputSamples > here) {
            if (&kept == &History->Start()) {
                Rewind();
            } else {
                RestoreState(kept);
            }
        }
        PassSilently(target - OutputSamples);
        return true;
    }

    // The band-limited output follows the chip only through its own samples: time passes
    // silently up to a run-in before the target, which is rendered so that the steps and the
    // high-pass settle where an uninterrupted render has them. Close ahead, rendering is all.
    const auto runIn = static_cast<std::uint64_t>(BandLimitedSettleSeconds * BandLimitedRate);
    if (fromHere && target - here <= runIn) {
        RenderAndDrop(target - here);
        return true;
    }
    const std::uint64_t quietEnd = target > runIn ? target - runIn : 0;
    const PlaybackState& kept = History->Before(quietEnd);
    const bool keepHere = fromHere && here <= quietEnd && here >= kept.OutputSamples;
    if (!keepHere) {
        if (&kept == &History->Start()) {
            Rewind();  // the start's output is silence, as rendered
        } else {
            RestoreState(kept);
            SilenceBandLimited();
        }
    }
    if (OutputSamples < quietEnd) {
        PassSilently(quietEnd - OutputSamples);
        SilenceBandLimited();
    }
    RenderAndDrop(target - OutputSamples);
    return true;
}
