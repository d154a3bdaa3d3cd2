// Players taking turns on the one chip.

#include "chip/ChipTurn.h"

#include <mutex>

namespace CYmGlobals {

namespace {
// Recursive, so a nested turn on the same thread can lock again; each guard releases one level.
std::recursive_mutex TurnLock;
ChipSeat* Holder = nullptr;  // whose state the chip holds now; guarded by TurnLock
}  // namespace

ChipSeat::ChipSeat() : bandLimited_(NewBandLimitedSaved(), DeleteBandLimitedSaved) {}

ChipSeat::~ChipSeat() = default;

void ChipSeat::Save() {
    SaveChipSnapshot(moving_);
    SaveChipSettings(settings_);
    levels_ = CurrentLevelTables();
    SaveBandLimited(*bandLimited_);
    filled_ = true;
}

void ChipSeat::Restore() const {
    if (!filled_) return;
    RestoreChipSnapshot(moving_);
    RestoreChipSettings(settings_);
    PublishLevelTables(levels_);
    RestoreBandLimited(*bandLimited_);
}

ChipTurn::ChipTurn(ChipSeat& seat) {
    TurnLock.lock();
    if (Holder == &seat) return;
    // The last holder is saved only when another seat takes over, and before Restore overwrites
    // the chip: in turns A, A, B the second A copies nothing.
    if (Holder) Holder->Save();
    seat.Restore();
    Holder = &seat;
}

ChipTurn::~ChipTurn() { TurnLock.unlock(); }

void ChipTurn::Leave(ChipSeat& seat) {
    // Must run before the seat is destroyed, or the next turn would save into it through Holder.
    const std::lock_guard lock(TurnLock);
    if (Holder == &seat) Holder = nullptr;
}

}  // namespace CYmGlobals
