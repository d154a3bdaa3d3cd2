#pragma once
// Builds YM files of every format in memory, for the ymplay tests and benchmark.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ymtest {

using Frame = std::array<std::uint8_t, 16>;  // R0..R13, then the two effect timer counts

struct YmSpec {
    std::string Magic = "YM6!";  // YM2!, YM3!, YM3b, YM5!, YM6! (or anything, for refusals)
    std::vector<Frame> Frames;
    bool Interleaved = true;            // YM5!/YM6! only; the older formats always are
    std::uint32_t ExtraAttributes = 0;  // bit 1: signed drums, bit 2: 4-bit drums
    std::vector<std::vector<std::uint8_t>> Drums;
    std::uint32_t Clock = 2000000;
    std::uint16_t Rate = 50;
    std::uint32_t Loop = 0;                   // YM3b, YM5!, YM6!
    std::uint32_t StatedFrames = 0xFFFFFFFF;  // YM5!/YM6! header frame count; default: the real one
    std::string Title, Author, Comment;
    bool EndMarker = true;  // "End!" after the frames, as published files have
};

inline void PutBig(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline std::vector<std::uint8_t> BuildYm(const YmSpec& spec) {
    std::vector<std::uint8_t> out(spec.Magic.begin(), spec.Magic.end());
    const bool effects = spec.Magic == "YM5!" || spec.Magic == "YM6!";
    const int regs = effects ? 16 : 14;
    const std::size_t n = spec.Frames.size();
    if (effects) {
        const char check[] = "--------";  // not checked by readers
        out.insert(out.end(), check, check + 8);
        PutBig(out, spec.StatedFrames == 0xFFFFFFFF ? static_cast<std::uint32_t>(n) : spec.StatedFrames, 4);
        PutBig(out, (spec.Interleaved ? 1u : 0u) | spec.ExtraAttributes, 4);
        PutBig(out, static_cast<std::uint32_t>(spec.Drums.size()), 2);
        PutBig(out, spec.Clock, 4);
        PutBig(out, spec.Rate, 2);
        PutBig(out, spec.Loop, 4);
        PutBig(out, 0, 2);
        for (const auto& drum : spec.Drums) {
            PutBig(out, static_cast<std::uint32_t>(drum.size()), 4);
            out.insert(out.end(), drum.begin(), drum.end());
        }
        for (const std::string* text : {&spec.Title, &spec.Author, &spec.Comment}) {
            out.insert(out.end(), text->begin(), text->end());
            out.push_back(0);
        }
    }
    if (!effects || spec.Interleaved) {
        for (int r = 0; r < regs; ++r)
            for (const Frame& f : spec.Frames) out.push_back(f[r]);
    } else {
        for (const Frame& f : spec.Frames) out.insert(out.end(), f.begin(), f.end());
    }
    if (spec.Magic == "YM3b") {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(spec.Loop >> (8 * i)));
    } else if (effects && spec.EndMarker) {
        const char end[] = "End!";
        out.insert(out.end(), end, end + 4);
    }
    return out;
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
