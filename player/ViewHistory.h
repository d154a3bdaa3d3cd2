#pragma once
// The recent frames as the chip played them, for a player that shows them while the device plays
// buffers rendered well ahead. The render thread records each frame as it starts without ever
// waiting (a frame that meets a reader is left out); any thread may read.

#include <cstddef>
#include <mutex>

#include "player/SongRecords.h"

class ViewHistory {
public:
    // Frames: more than the device holds queued at 50 Hz in every output format, and at 44,100 Hz
    // 16-bit stereo at any frame rate.
    static constexpr std::size_t Size = 1024;

    void Record(const ChipView& view);
    // The last of the recent frames that started at or before output sample `at` (the oldest
    // kept when `at` is older still; an empty view before the first).
    ChipView At(std::uint64_t at) const;
    // Frames recorded since the output last started over, at most Size kept.
    std::size_t Count() const;

private:
    mutable std::mutex Lock;
    ChipView Frames[Size];
    std::size_t Recorded = 0;
};
