#pragma once
// The song's course: the frame sequencer feeds the chip's registers frame by frame, runs the two
// effect voices of YM5!/YM6! songs between frames, and ends or loops the song; between events it
// has the chip's renderer routine render the time that passes.

#include <atomic>
#include <cstdint>

#include "chip/CYmGlobals.h"
#include "player/Song.h"
#include "player/SongRecords.h"
#include "player/ViewHistory.h"

// The output's timing and format as the renderer sets it up; the sequencer counts frames and
// effect timers in the unit of the time base in use (chip ticks / 8, or output samples).
struct RenderTiming {
    bool ChipTimeBase = false;
    RenderMode Mode = RenderMode::Exact;
    std::uint16_t SampleRate = 44100;  // of the exact mode
    std::uint32_t ChipClock = 1773400;
    std::uint32_t FrameRate = 50000;  // mHz
    std::uint32_t TimerClock = 2216750;
    std::uint16_t ChipTicksPerFrame = 4434;
    std::uint16_t SamplesPerFrame = 882;
    double FrameLenTicks = 4433.5;
    double FrameLenSamples = 882.0;
    std::int32_t Channels = 2;  // values per output sample

    double FrameLength() const { return ChipTimeBase ? FrameLenTicks : FrameLenSamples; }
    bool BandLimited() const { return Mode == RenderMode::BandLimited; }
};

class SongSequencer {
public:
    using FillRoutine = void (SongSequencer::*)();

    // Plays `song`, which outlives the sequencer, at the renderer's `timing`, recording the frames
    // into `views`.
    SongSequencer(const CYmSong& song, const RenderTiming& timing, ViewHistory& views);

    // The timing to play at: the renderer's own, unless a test of the sequencer gives another.
    void UseTiming(const RenderTiming& timing) { Time = &timing; }

    // After a load: the fill routine of the song's kind (none when it was refused), all its frames.
    void TakeSong();
    bool HasSong() const { return FillBuffer != nullptr || StandIn != nullptr; }
    FillRoutine FillInUse() const { return FillBuffer; }
    // A fill that stands in for the song's, called with `context`: the streaming's tests count
    // with one, so that what the device played shows the order of the buffers.
    using StandInFill = void (*)(void* context);
    void UseStandInFill(StandInFill fill, void* context) {
        StandIn = fill;
        StandInContext = context;
    }
    const CYmSong& Song() const { return *Current; }

    // Runs the song's fill routine: renders into the chip's output buffer until it is full or the
    // song ends. `outputSamples` is where the output stands, for the frames the view records.
    void Fill(std::uint64_t outputSamples);
    // Back to the song's first frame with the effect voices off; the first frame of a YM5!/YM6!
    // song is then decoded at once.
    void ToFirstFrame();
    // An open frame and the effect timers keep their length in time, counted in a new unit.
    void RescaleTimers(double divisor, double multiplier);
    // Ends the song after `frames` frames when it has more; the end test then stops there.
    void LimitFrames(std::uint32_t frames);
    void SetLoop(bool enabled) { LoopEnabled.store(enabled); }
    bool LoopOn() const { return LoopEnabled.load(); }
    std::uint32_t FramesToPlay() const { return FramesTotal; }
    bool HasEnded() const { return SongEnded.load(); }
    void SetEnded(bool ended) { SongEnded.store(ended); }
    // While set, the fill runs to move time on without sound (a seek), and may pass the quiet
    // parts of a frame in one go.
    void SetQuietPass(bool quiet) { QuietPass = quiet; }
    bool InQuietPass() const { return QuietPass; }

    // ---- The steps the fill routines are made of ----------------------------------------------
    bool EndTest();  // true when the fill routine must return: the song has ended
    void FillPlain();
    void FeedFrame();
    void RenderFrame();
    void RenderStep();
    void FillYm5();
    void FillYm6();
    void DecodeYm5Frame();
    void DecodeYm6Frame();
    void EffectStep();
    void RecordView();

    // Where the song is and what the effect voices do: saved and restored whole by the renderer.
    SequencerState State;
    // Row v is one period of a sine whose peak is chip volume v (the Sinus-SID's levels).
    std::uint8_t SinusTable[16][8] = {};

private:
    // Effect voices (EffectTimers.cpp).
    void BuildSinusTable();
    bool DrumPlaysOn(int channel) const;
    void FetchFrame(std::uint8_t b[16]);
    void SetTimerPeriod(int voice, std::uint8_t count, std::uint8_t prescaler);
    void TakeVolume(int voice, std::uint8_t kind, int channel, std::uint8_t v);
    void FireEvent(int voice);
    // The fill loop of YM5!/YM6! songs (EffectFill.cpp).
    void FillEffects(void (SongSequencer::*decode)());
    void WrapFramePos();
    // Quiet runs of a seek (QuietSteps.cpp).
    bool TakeQuietSteps(double len);
    std::uint32_t DrumEventsLeft(int voice) const;
    void FireEvents(int voice, std::uint32_t n);

    const RenderTiming* Time;
    ViewHistory& Views;
    const CYmSong* Current;
    FillRoutine FillBuffer = nullptr;
    StandInFill StandIn = nullptr;
    void* StandInContext = nullptr;
    std::uint32_t FramesTotal = 0;
    std::atomic<bool> LoopEnabled{false};
    std::atomic<bool> SongEnded{false};
    bool QuietPass = false;
    std::uint64_t ViewBase = 0;  // output samples before the running fill
};
