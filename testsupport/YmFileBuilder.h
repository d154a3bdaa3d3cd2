#pragma once
// Builds small YM files of every format in memory, for the tests and benchmarks of the loader,
// the sequencer, the effects and ymplay.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ymtest {

using Frame = std::array<std::uint8_t, 16>;  // R0..R13, then the two effect timer counts

struct YmFileSpec {
    std::string Magic = "YM3!";  // YM2!, YM3!, YM3b, YM5!, YM6! (or anything, for refusals)
    // Register values of each frame: 14 used by the plain formats, 16 by YM5!/YM6!.
    std::vector<Frame> Frames;
    std::uint32_t LoopFrame = 0;   // YM3b, YM5!, YM6!
    bool Interleaved = true;       // YM5!/YM6! attribute bit 0; the older formats always are
    std::uint32_t Attributes = 0;  // further attribute bits (bit 0 follows Interleaved)
    std::optional<std::uint32_t> StatedFrames;  // YM5!/YM6! header frame count; default: the real one
    std::vector<std::vector<std::uint8_t>> Drums;
    std::string Title, Author, Comment;
    std::vector<std::uint8_t> Extra;  // extra header data
    std::uint32_t Clock = 2000000;
    std::uint16_t Rate = 50;
    bool EndMarker = true;  // YM5!/YM6!: "End!" after the frames, as published files have
};

inline void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline std::vector<std::uint8_t> BuildYmFile(const YmFileSpec& spec) {
    std::vector<std::uint8_t> out(spec.Magic.begin(), spec.Magic.end());
    const bool effects = spec.Magic == "YM5!" || spec.Magic == "YM6!";
    const std::size_t regs = effects ? 16 : 14;
    const auto frames = static_cast<std::uint32_t>(spec.Frames.size());
    if (effects) {
        const std::string check = "--------";  // not checked by readers
        out.insert(out.end(), check.begin(), check.end());
        PutBigEndian(out, spec.StatedFrames.value_or(frames), 4);
        PutBigEndian(out, (spec.Attributes & ~1u) | (spec.Interleaved ? 1u : 0u), 4);
        PutBigEndian(out, static_cast<std::uint32_t>(spec.Drums.size()), 2);
        PutBigEndian(out, spec.Clock, 4);
        PutBigEndian(out, spec.Rate, 2);
        PutBigEndian(out, spec.LoopFrame, 4);
        PutBigEndian(out, static_cast<std::uint32_t>(spec.Extra.size()), 2);
        out.insert(out.end(), spec.Extra.begin(), spec.Extra.end());
        for (const auto& drum : spec.Drums) {
            PutBigEndian(out, static_cast<std::uint32_t>(drum.size()), 4);
            out.insert(out.end(), drum.begin(), drum.end());
        }
        for (const std::string* text : {&spec.Title, &spec.Author, &spec.Comment}) {
            out.insert(out.end(), text->begin(), text->end());
            out.push_back(0);
        }
    }
    if (!effects || spec.Interleaved) {
        for (std::size_t r = 0; r < regs; ++r)
            for (const Frame& f : spec.Frames) out.push_back(f[r]);
    } else {
        for (const Frame& f : spec.Frames) out.insert(out.end(), f.begin(), f.end());
    }
    if (spec.Magic == "YM3b") {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(spec.LoopFrame >> (8 * i)));
    } else if (effects && spec.EndMarker) {
        const std::string end = "End!";
        out.insert(out.end(), end.begin(), end.end());
    }
    return out;
}

// n frames whose R0 holds the frame number, a quiet but valid song body.
inline std::vector<Frame> NumberedFrames(int n) {
    std::vector<Frame> frames(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Frame& f = frames[static_cast<std::size_t>(i)];
        f.fill(0);
        f[0] = static_cast<std::uint8_t>(i);
        f[7] = 0x3F;   // mixer: all off
        f[13] = 0xFF;  // envelope untouched
    }
    return frames;
}

// A frame with a steady tone on channel A only (volume 15), the envelope left alone.
inline Frame ToneFrame(std::uint16_t period, std::uint8_t volume = 15) {
    Frame f{};
    f[0] = period & 0xFF;
    f[1] = (period >> 8) & 0x0F;
    f[7] = 0x3E;  // tone A on, everything else off
    f[8] = volume;
    f[13] = 0xFF;
    return f;
}

inline std::vector<Frame> ToneFrames(std::size_t count, std::uint16_t period = 284) {
    return std::vector<Frame>(count, ToneFrame(period));
}

// Frame i of a plain moving song: three moving tones, noise on A, C on the envelope, an envelope
// restart every 10 frames.
inline Frame MovingFrame(int i) {
    Frame f{};
    f[0] = static_cast<std::uint8_t>(20 + i * 7);
    f[1] = static_cast<std::uint8_t>((i / 5) & 3);
    f[2] = static_cast<std::uint8_t>(100 + i * 3);
    f[3] = 1;
    f[4] = static_cast<std::uint8_t>(50 + i);
    f[6] = static_cast<std::uint8_t>(i & 31);
    f[7] = i % 3 == 0 ? 0x30 : 0x38;
    f[8] = 15;
    f[9] = 10;
    f[10] = 0x10;
    f[11] = static_cast<std::uint8_t>(i * 3);
    f[13] = i % 10 == 0 ? static_cast<std::uint8_t>(8 + i % 8) : 0xFF;
    return f;
}

// A YM6! frame with a SID voice on channel A (level 12), a DigiDrum (drum 0) on channel B and a
// tone on channel C.
inline Frame EffectsFrame() {
    Frame f{};
    f[0] = 200;
    f[1] = (1 << 4) | (0 << 6);  // voice 1: channel A, SID
    f[3] = (2 << 4) | (1 << 6);  // voice 2: channel B, DigiDrum
    f[4] = 150;
    f[6] = 1 << 5;         // voice 1 prescaler: divide by 4
    f[7] = 0x38;           // tones A, B, C on
    f[8] = (1 << 5) | 12;  // voice 2 prescaler: divide by 4; SID level 12
    f[9] = 0;              // drum 0
    f[10] = 13;
    f[13] = 0xFF;
    f[14] = 90;   // voice 1 timer count
    f[15] = 200;  // voice 2 timer count
    return f;
}

inline std::vector<std::uint8_t> Ramp(std::size_t size) {
    std::vector<std::uint8_t> drum(size);
    for (std::size_t i = 0; i < size; ++i) drum[i] = static_cast<std::uint8_t>(i * 7);
    return drum;
}

}  // namespace ymtest
