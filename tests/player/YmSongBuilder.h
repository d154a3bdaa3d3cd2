#pragma once
// Builds small YM files of every format for the loader, sequencer and effects tests.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct YmSongSpec {
    std::string Magic = "YM3!";  // "YM2!", "YM3!", "YM3b", "YM5!" or "YM6!"
    // Register values of each frame: 14 used by the plain formats, 16 by YM5!/YM6!.
    std::vector<std::array<std::uint8_t, 16>> Frames;
    std::uint32_t LoopFrame = 0;   // YM3b, YM5!, YM6!
    bool Interleaved = true;       // YM5!/YM6! attribute bit 0
    std::uint32_t Attributes = 0;  // further attribute bits (bit 0 follows Interleaved)
    std::vector<std::vector<std::uint8_t>> Drums;
    std::string Title, Author, Comment;
    std::vector<std::uint8_t> Extra;  // extra header data
    std::uint32_t Clock = 2000000;
    std::uint16_t Rate = 50;
};

inline void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline std::vector<std::uint8_t> BuildYmSong(const YmSongSpec& s) {
    std::vector<std::uint8_t> out(s.Magic.begin(), s.Magic.end());
    const bool effects = s.Magic == "YM5!" || s.Magic == "YM6!";
    const std::size_t regs = effects ? 16 : 14;
    const std::uint32_t frames = static_cast<std::uint32_t>(s.Frames.size());
    if (effects) {
        const std::string check = "--------";  // not checked by readers
        out.insert(out.end(), check.begin(), check.end());
        PutBigEndian(out, frames, 4);
        PutBigEndian(out, (s.Attributes & ~1u) | (s.Interleaved ? 1u : 0u), 4);
        PutBigEndian(out, static_cast<std::uint32_t>(s.Drums.size()), 2);
        PutBigEndian(out, s.Clock, 4);
        PutBigEndian(out, s.Rate, 2);
        PutBigEndian(out, s.LoopFrame, 4);
        PutBigEndian(out, static_cast<std::uint32_t>(s.Extra.size()), 2);
        out.insert(out.end(), s.Extra.begin(), s.Extra.end());
        for (const auto& d : s.Drums) {
            PutBigEndian(out, static_cast<std::uint32_t>(d.size()), 4);
            out.insert(out.end(), d.begin(), d.end());
        }
        for (const std::string* t : {&s.Title, &s.Author, &s.Comment}) {
            out.insert(out.end(), t->begin(), t->end());
            out.push_back(0);
        }
    }
    if (!effects || s.Interleaved) {
        for (std::size_t r = 0; r < regs; ++r)
            for (const auto& f : s.Frames) out.push_back(f[r]);
    } else {
        for (const auto& f : s.Frames) out.insert(out.end(), f.begin(), f.end());
    }
    if (s.Magic == "YM3b")
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(s.LoopFrame >> (8 * i)));
    return out;
}

// n frames whose R0 holds the frame number, a quiet but valid song body.
inline std::vector<std::array<std::uint8_t, 16>> NumberedFrames(int n) {
    std::vector<std::array<std::uint8_t, 16>> frames(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        frames[static_cast<std::size_t>(i)].fill(0);
        frames[static_cast<std::size_t>(i)][0] = static_cast<std::uint8_t>(i);
        frames[static_cast<std::size_t>(i)][7] = 0x3F;   // mixer: all off
        frames[static_cast<std::size_t>(i)][13] = 0xFF;  // envelope untouched
    }
    return frames;
}
