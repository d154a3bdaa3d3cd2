// Hand-over of level tables between the thread that builds them and the one that renders.
// Three slots: the published one, the one the renderer holds, and a free one to build into.
// The renderer announces the slot it holds and re-checks that it is still the published one,
// so a publisher never writes into a slot that may be read.

#include <atomic>
#include <mutex>

#include "chip/CYmGlobals.h"

namespace CYmGlobals {

namespace {
LevelTableSet Slots[3] = {};
std::uint64_t Serials[3] = {};  // which publication each slot holds
std::uint64_t LastSerial = 0;
std::atomic<int> Published{0};
std::atomic<int> Held{0};
std::mutex PublishLock;  // publishers take turns; the renderer never waits on it
}  // namespace

void PublishLevelTables(const LevelTableSet& tables) {
    std::lock_guard<std::mutex> lock(PublishLock);
    const int current = Published.load();
    const int held = Held.load();
    int slot = 0;
    while (slot == current || slot == held) ++slot;
    Slots[slot] = tables;
    Serials[slot] = ++LastSerial;
    Published.store(slot);
}

LevelTableSet CurrentLevelTables() {
    std::lock_guard<std::mutex> lock(PublishLock);
    return Slots[Published.load()];
}

const LevelTableSet& AcquireLevelTables() {
    int slot = Published.load();
    for (;;) {
        Held.store(slot);
        const int again = Published.load();
        if (again == slot) return Slots[slot];
        slot = again;
    }
}

std::uint64_t HeldLevelTablesSerial() { return Serials[Held.load()]; }

}  // namespace CYmGlobals
