#pragma once
// The whole playback state a render moves on, and the states kept along the way so that a seek
// back starts from the nearest one instead of from the song's start.

#include <cstdint>
#include <vector>

#include "chip/CYmGlobals.h"
#include "player/SongRecords.h"

struct PlaybackState {
    CYmGlobals::ChipSnapshot Chip;
    SequencerState Sequencer;
    // Output.
    std::uint64_t OutputSamples = 0;
    bool SongEnded = false;
    bool operator==(const PlaybackState&) const = default;
};

// The settings a render's course depends on. States kept under other settings do not apply.
struct PlaybackTiming {
    std::uint32_t ChipClock = 0;
    std::uint32_t FrameRate = 0;
    std::uint32_t SampleRate = 0;
    std::uint32_t TicksPerSample = 0;
    std::uint32_t BandLimitedRate = 0;
    RenderMode Mode = RenderMode::Exact;
    bool ChipTimeBase = false;
    bool Loop = false;
    std::uint32_t FramesTotal = 0;
    bool operator==(const PlaybackTiming&) const = default;
};

// The start state of the last rewind and states kept after it, at most one per mark: marks are
// `Spacing` samples apart and start out close; when a state falls past the last slot, every other
// mark is dropped and the spacing doubles. Every slot exists from construction on, so keeping a
// state never allocates (the wave-out callback keeps them as it renders).
class PlaybackHistory {
public:
    static constexpr std::size_t Slots = 512;
    static constexpr std::uint64_t FirstSpacing = 1u << 16;

    PlaybackHistory() : slots_(Slots), kept_(Slots, false) {}

    // A new song: nothing kept applies to it.
    void Forget();
    // The state right after a rewind under the given timing. What is kept stays when the start and
    // the timing are those of the last rewind.
    void Rewound(const PlaybackState& start, const PlaybackTiming& timing);
    bool HasStart() const { return hasStart_; }
    const PlaybackState& Start() const { return start_; }
    // Whether states kept since the last rewind hold under this timing.
    bool Fits(const PlaybackTiming& timing) const { return hasStart_ && timing == timing_; }
    // Where to keep the state at `position`, or null when its mark already has one (or the timing
    // has changed since the rewind).
    PlaybackState* SlotFor(std::uint64_t position, const PlaybackTiming& timing);
    // The latest state at or before `position`: a kept one, else the start.
    const PlaybackState& Before(std::uint64_t position) const;

private:
    void Thin();

    bool hasStart_ = false;
    PlaybackState start_;
    PlaybackTiming timing_;
    std::uint64_t spacing_ = FirstSpacing;
    std::vector<PlaybackState> slots_;
    std::vector<bool> kept_;
};
