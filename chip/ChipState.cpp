// The chip's state, defined from its one list, and the snapshot of what a render moves on.

#include <algorithm>
#include <cstddef>

#include "chip/RenderShared.h"

namespace CYmGlobals {

// The extent follows the name, so an array entry carries its brackets there. Save and restore
// expand the same lists, so an entry also needs a member of the same name in the snapshot or
// settings.
#define VX_CHIP_DEFINE(type, name, extent, start) type name extent = start;
VX_CHIP_STATE(VX_CHIP_DEFINE)
VX_CHIP_SETTINGS(VX_CHIP_DEFINE)
#undef VX_CHIP_DEFINE

namespace {

template <class T>
void CopyState(T& to, const T& from) {
    to = from;
}

// Arrays cannot be assigned, so they take this more specialised overload; N is deduced from both
// sides, and differing lengths do not compile.
template <class T, std::size_t N>
void CopyState(T (&to)[N], const T (&from)[N]) {
    std::copy(from, from + N, to);
}

}  // namespace

void SaveChipSnapshot(ChipSnapshot& s) {
#define VX_CHIP_SAVE(type, name, extent, start) CopyState(s.name, name);
    VX_CHIP_STATE(VX_CHIP_SAVE)
#undef VX_CHIP_SAVE
    s.Noise = SaveNoise();
    s.BandLimitedPhase = BandLimitedPhase();
}

// The noise generator's state is private to its own source file, so RestoreNoise has to put it
// back.
void RestoreChipSnapshot(const ChipSnapshot& s) {
#define VX_CHIP_RESTORE(type, name, extent, start) CopyState(name, s.name);
    VX_CHIP_STATE(VX_CHIP_RESTORE)
#undef VX_CHIP_RESTORE
    RestoreNoise(s.Noise);
    SetBandLimitedPhase(s.BandLimitedPhase);
}

void SaveChipSettings(ChipSettings& s) {
#define VX_CHIP_SAVE(type, name, extent, start) CopyState(s.name, name);
    VX_CHIP_SETTINGS(VX_CHIP_SAVE)
#undef VX_CHIP_SAVE
}

void RestoreChipSettings(const ChipSettings& s) {
#define VX_CHIP_RESTORE(type, name, extent, start) CopyState(name, s.name);
    VX_CHIP_SETTINGS(VX_CHIP_RESTORE)
#undef VX_CHIP_RESTORE
}

}  // namespace CYmGlobals
