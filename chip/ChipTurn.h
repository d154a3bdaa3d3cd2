#pragma once
// The chip exists once, yet several players may render at once on different threads: each keeps
// the chip as it left it in a seat of its own, and takes turns on the one chip. A turn lasts one
// operation; while it lasts the chip holds that player's state and no other thread touches it.

#include <memory>

#include "chip/CYmGlobals.h"

namespace CYmGlobals {

// The whole chip as one player left it: what a render moves on, the settings, the buffer cursor,
// the band-limited output and the published level tables. Only ChipTurn fills and empties it.
class ChipSeat {
public:
    ChipSeat();
    ~ChipSeat();
    ChipSeat(const ChipSeat&) = delete;
    ChipSeat& operator=(const ChipSeat&) = delete;

private:
    friend class ChipTurn;
    void Save();
    void Restore() const;

    // A seat that has never held the chip takes it as it stands.
    bool filled_ = false;
    ChipSnapshot moving_;
    ChipSettings settings_;
    LevelTableSet levels_ = {};
    std::unique_ptr<BandLimitedSaved, void (*)(BandLimitedSaved*)> bandLimited_;
};

// The chip is the seat's for the guard's lifetime (a process-wide lock). When another seat held
// it last, that seat's state is saved into it and this seat's is put on the chip. Turns nest on
// one thread for the same seat; an operation never takes a turn for another seat inside its own.
class ChipTurn {
public:
    explicit ChipTurn(ChipSeat& seat);
    ~ChipTurn();
    ChipTurn(const ChipTurn&) = delete;
    ChipTurn& operator=(const ChipTurn&) = delete;

    // The seat is going away: the chip keeps its state but no longer belongs to it.
    static void Leave(ChipSeat& seat);
};

}  // namespace CYmGlobals
