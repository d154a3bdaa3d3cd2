// The engine's playback state saved and restored whole, and the history of states kept.

#include "player/Snapshot.h"

#include <algorithm>

using namespace CYmGlobals;

void PlaybackHistory::Forget() {
    hasStart_ = false;
    std::fill(kept_.begin(), kept_.end(), false);
    spacing_ = FirstSpacing;
}

void PlaybackHistory::Rewound(const PlaybackState& start, const PlaybackTiming& timing) {
    if (hasStart_ && start == start_ && timing == timing_) return;
    Forget();
    hasStart_ = true;
    start_ = start;
    timing_ = timing;
}

PlaybackState* PlaybackHistory::SlotFor(std::uint64_t position, const PlaybackTiming& timing) {
    if (!Fits(timing)) return nullptr;
    while (position / spacing_ >= Slots) Thin();
    const std::size_t mark = static_cast<std::size_t>(position / spacing_);
    if (kept_[mark]) return nullptr;
    kept_[mark] = true;
    return &slots_[mark];
}

const PlaybackState& PlaybackHistory::Before(std::uint64_t position) const {
    for (std::size_t mark = static_cast<std::size_t>(std::min<std::uint64_t>(position / spacing_, Slots - 1));; --mark) {
        if (kept_[mark] && slots_[mark].OutputSamples <= position) return slots_[mark];
        if (mark == 0) return start_;
    }
}

void PlaybackHistory::Thin() {
    // Mark i of the doubled spacing covers marks 2i and 2i + 1: the earlier state stays.
    for (std::size_t i = 0; i < Slots / 2; ++i) {
        const std::size_t from = kept_[2 * i] ? 2 * i : 2 * i + 1;
        kept_[i] = kept_[from];
        if (kept_[i] && from != i) slots_[i] = slots_[from];
    }
    std::fill(kept_.begin() + Slots / 2, kept_.end(), false);
    spacing_ *= 2;
}
