#pragma once
// The renderer: turns the song's course into output samples. It is set up by one settings value,
// checked as a whole, and gives the plan of what it will render; from any state it then seeks,
// renders and tells what the chip plays, so that the same settings always give the same bytes.
// It runs the sequencer, which plays the song.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "player/Sequencer.h"
#include "player/SongRecords.h"
#include "player/ViewHistory.h"

namespace CYmGlobals {
class ChipSeat;
}
class PlaybackHistory;
struct PlaybackState;
struct PlaybackTiming;

class SongRenderer {
public:
    explicit SongRenderer(const CYmSong& song);
    ~SongRenderer();
    SongRenderer(const SongRenderer&) = delete;
    SongRenderer& operator=(const SongRenderer&) = delete;

    // Bytes of the largest render: a wave-out buffer.
    static constexpr std::uint32_t BufferBytes = 65280;
    static constexpr double DefaultFadeSeconds = 5.0;
    static constexpr double EndRampSeconds = 0.02;

    // ---- Set-up ---------------------------------------------------------------------------
    // Applies settings that RenderLimits::Check accepts, rewinds to the start state (the noise
    // generator from its fixed seed, the chip reset), seeks to the request's start and returns
    // the plan. Settings kept from before do not matter.
    RenderPlan Configure(const RenderSettings& settings);
    // After a load: the song's fill routine, and the clock and level tables a load sets.
    void SongLoaded();
    void SetDefaults();
    // Each setting alone, with a value inside the limits; the values that follow from it are
    // derived at once.
    void SetChipClock(std::uint32_t clock);
    void SetFrameRate(std::uint32_t milliHz);
    void SetOutputFormat(std::uint8_t bits, std::int32_t channels);
    void SetRenderMode(RenderMode mode);
    void SetBandLimitedRate(std::uint32_t hz);
    void SetStereoLayout(std::uint8_t mode);
    void SetStereoWidth(std::uint8_t percent);
    void SetVolume(std::uint8_t volume);
    void SetVoiceMask(unsigned mask);
    // The chip whose levels the output takes: the song's own unless one is named here.
    void SetChip(std::optional<ChipModel> chip);
    ChipModel ChipInEffect() const { return ChipOverride.value_or(Song.Chip); }
    // Clock and frame rate: each the given one, else the song's stated one when it is usable,
    // else 2 MHz and 50 Hz.
    void UseSongTiming(std::optional<std::int32_t> clock = {}, std::optional<std::uint32_t> frameRateMilli = {});
    // The loop, the frame limit and the output end a request asks for, under the output format,
    // mode and timing set now; returns the span the render then gives.
    RenderPlan ApplyRender(const RenderRequest& request);
    // With an end, the song ends after that many samples, and the `fade` samples before it fade
    // out smoothly to silence; without one it plays as it would.
    void SetOutputEnd(std::optional<std::uint64_t> end, std::uint64_t fade = 0);

    // ---- The chip ---------------------------------------------------------------------------
    // The start of a render: after Configure, the noise generator from its fixed seed and the chip
    // reset, so that every start is the same; else the chip reset alone, the noise running on.
    void StartOver();
    void ResetChip();
    void ResetGenerators();
    void RestartNoise();
    void SetChipTimeBase(bool chipTicks);
    void BuildLevelTables();
    void SelectRenderer();

    // ---- Rendering ------------------------------------------------------------------------
    std::size_t RenderInto(std::span<std::uint8_t> out) noexcept;
    bool Seek(std::uint64_t position);
    std::uint64_t Position() const { return OutputSamples; }
    ChipView View(std::uint64_t at) const { return Views.At(at); }
    // Cuts and fades a rendered buffer where the planned output ends; returns the bytes kept.
    std::size_t EndOutput(std::uint8_t* data, std::size_t bytes);

    // A song is loaded and can be played.
    bool CanRender() const { return Song.Loaded && Seq.HasSong(); }
    bool HasEnded() const { return Seq.HasEnded(); }
    const RenderPlan& Plan() const { return AppliedPlan; }
    const RenderTiming& Timing() const { return Time; }
    std::uint32_t OutputRate() const { return Time.BandLimited() ? BandLimitedRate : Time.SampleRate; }
    std::uint8_t OutputBits() const { return BitsPerSample; }
    std::int32_t OutputChannels() const { return Time.Channels; }
    std::uint8_t VolumeLevel() const { return Volume; }
    unsigned VoiceMask() const { return VoicesHeard; }
    std::array<std::uint8_t, 6> StereoWeights() const { return {PanAL, PanAR, PanBL, PanBR, PanCL, PanCR}; }
    // The renderer's own buffer: a seek renders into it, and a reset points the output at it.
    std::uint8_t* ScratchBuffer() { return Scratch.get(); }
    SongSequencer& Sequencer() { return Seq; }
    const SongSequencer& Sequencer() const { return Seq; }

    // Set while the device player streams this output: a seek is refused then, and a chip reset
    // keeps the generators and the frame count.
    std::atomic<bool> Playing{false};

private:
    void DeriveTimerClock();
    void DeriveTicksPerSample();
    void DeriveFrameTicks();
    void DeriveFrameSamples();
    void DeriveBufferCapacity();
    // Seeking: the whole playback state saved and restored, and the states kept on the way.
    void SaveState(PlaybackState& state) const;
    void RestoreState(const PlaybackState& state);
    PlaybackTiming HistoryTiming() const;
    void KeepState();
    void Rewind();
    void PassSilently(std::uint64_t samples);
    void RenderAndDrop(std::uint64_t samples);
    std::uint64_t CountOutput(std::uint64_t samples);

    // The chip as this renderer left it while another engine renders on it. Every operation that
    // touches the chip takes a turn on it first (a process-wide lock for the length of the
    // operation), so several engines may render at once on different threads.
    std::unique_ptr<CYmGlobals::ChipSeat> Seat;
    const CYmSong& Song;
    RenderTiming Time;
    ViewHistory Views;
    SongSequencer Seq;
    std::uint8_t BitsPerSample = 16;
    std::uint8_t PanAL = 255, PanAR = 13, PanBL = 170, PanBR = 170, PanCL = 13, PanCR = 255;
    std::uint8_t WidthPercent = 100;
    std::uint8_t Volume = 255;
    std::uint8_t VolumeMax = 255;
    std::uint8_t VoicesHeard = RenderLimits::AllVoices;
    std::uint32_t BandLimitedRate = 44100;
    std::optional<ChipModel> ChipOverride;
    // Where the output ends, its fade, and the samples per channel rendered since the rewind.
    std::optional<std::uint64_t> OutputEnd;
    std::uint64_t FadeLength = 0;
    std::uint64_t OutputSamples = 0;
    RenderPlan AppliedPlan;
    bool Configured = false;  // set up by Configure: its start state seeds the noise generator
    std::unique_ptr<PlaybackHistory> History;
    std::unique_ptr<std::uint8_t[]> Scratch;  // output a seek renders and drops
};
