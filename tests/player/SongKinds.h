#pragma once
// Songs of every kind whose frames keep the whole chip busy (tones, noise, envelope restarts and,
// in YM5!/YM6!, every effect voice), for tests that compare renders taken different ways.

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/YmFileBuilder.h"

namespace songkinds {

using ymtest::Frame;
using ymtest::MovingFrame;

// The effect a YM6! frame starts on its two voices, changing every 8 frames so that each kind
// runs across frame ends: SID, DigiDrum, Sinus-SID, Sync-Buzzer.
inline Frame EffectFrame(const std::string& magic, int i) {
    Frame f = MovingFrame(i);
    f[1] &= 0x0F;
    f[3] &= 0x0F;
    f[6] &= 0x1F;
    f[8] = 12;
    f[14] = static_cast<std::uint8_t>(60 + i % 40);
    f[15] = 200;
    if (magic == "YM5!") {
        // Voice 1: the SID on A, now and then restarted; voice 2: drum 0 on B every 16 frames.
        f[1] |= (1 << 4) | (i % 7 == 0 ? 0x40 : 0);
        f[6] |= 1 << 5;
        if (i % 16 == 0) {
            f[3] |= 2 << 4;
            f[8] |= 1 << 5;
            f[9] = 0;
        }
        return f;
    }
    const int kind = (i / 8) % 4;  // voice 1 on A
    f[1] |= static_cast<std::uint8_t>((1 << 4) | (kind << 6));
    f[6] |= 1 << 5;
    if (kind == 1) f[8] = 1;  // drum 1
    if (kind == 3) f[8] = 0x1A;
    // Voice 2 on B: a drum every 16 frames, else a Sinus-SID.
    const int kind2 = i % 16 == 0 ? 1 : 2;
    f[3] |= static_cast<std::uint8_t>((2 << 4) | (kind2 << 6));
    f[8] |= 2 << 5;
    f[9] = kind2 == 1 ? 0 : 9;
    return f;
}

struct SongKind {
    const char* Name;
    std::string Magic;
    bool Interleaved = true;
};

inline const std::vector<SongKind>& AllKinds() {
    static const std::vector<SongKind> kinds = {
        {"YM2", "YM2!"}, {"YM3", "YM3!"}, {"YM3b", "YM3b"}, {"YM5", "YM5!"}, {"YM5Flat", "YM5!", false},
        {"YM6", "YM6!"},
    };
    return kinds;
}

// A song of the kind, `frames` long, looping back to frame 5 where the format has a loop frame.
inline std::vector<std::uint8_t> BuildSong(const SongKind& kind, int frames) {
    ymtest::YmFileSpec spec;
    spec.Magic = kind.Magic;
    spec.Interleaved = kind.Interleaved;
    spec.LoopFrame = 5;
    const bool effects = kind.Magic == "YM5!" || kind.Magic == "YM6!";
    for (int i = 0; i < frames; ++i) spec.Frames.push_back(effects ? EffectFrame(kind.Magic, i) : MovingFrame(i));
    if (effects) spec.Drums = {ymtest::Ramp(500), ymtest::Ramp(90)};
    return ymtest::BuildYmFile(spec);
}

}  // namespace songkinds
