// PSG songs: the log of register writes an emulator recorded, with a mark at every frame end. The
// writes become register-major frames of 14 registers, as in YM3!, so the song plays as a plain one:
// a register keeps its last value from frame to frame, and R13 holds 255 (no restart) in every
// frame without a write to it, the shape written in every frame with one, so that each write
// restarts the envelope as the chip does, even with the value it had.

#include <array>
#include <cstdio>
#include <vector>

#include "archive/CYmDecruncher.h"
#include "archive/LhaArchive.h"
#include "archive/Sniff.h"
#include "player/SongLoader.h"
#include "player/SettingLimits.h"

namespace {

constexpr std::size_t PsgHeaderSize = 16;
constexpr std::uint8_t FrameEnd = 0xFF;
constexpr std::uint8_t QuietFrames = 0xFE;  // followed by n: 4 x n frames end without writes
constexpr std::uint8_t SongEnd = 0xFD;
constexpr std::uint8_t EnvelopeShape = 13;
constexpr std::uint8_t NoRestart = 255;
// The clock and frame rate the machines these logs come from run at.
constexpr std::int32_t PsgClock = 1773400;
constexpr std::int32_t PsgFrameRateMilli = 50000;
constexpr std::size_t MaxFrames = Lha::MaxFileImageSize / 14;

using PsgFrame = std::array<std::uint8_t, 14>;

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// The frames a command stream gives, or the reason it cannot be played. `ended` tells whether
// the stream reached its end mark; `dangling` whether it stopped at a register number.
struct PsgStream {
    std::vector<PsgFrame> Frames;
    std::string Failure;
    bool Ended = false;
    bool Dangling = false;
};

PsgStream ReadCommands(const std::uint8_t* data, std::size_t size) {
    PsgStream stream;
    PsgFrame regs{};
    regs[EnvelopeShape] = NoRestart;
    bool written = false;  // writes since the last frame end
    auto endFrames = [&](std::size_t count) {
        if (count > MaxFrames - stream.Frames.size()) return false;
        for (std::size_t i = 0; i < count; ++i) {
            stream.Frames.push_back(regs);
            regs[EnvelopeShape] = NoRestart;
        }
        written = false;
        return true;
    };
    std::size_t pos = PsgHeaderSize;
    while (pos < size && stream.Failure.empty()) {
        const std::uint8_t command = data[pos++];
        std::size_t frames = 0;
        if (command == SongEnd) {
            stream.Ended = true;
            break;
        } else if (command == FrameEnd) {
            frames = 1;
        } else if (command == QuietFrames) {
            if (pos == size) break;  // a count cut off: the file ends here
            frames = 4 * std::size_t{data[pos++]};
        } else if (command <= 0x0F) {
            if (pos == size) {
                stream.Dangling = true;
                break;
            }
            const std::uint8_t value = data[pos++];
            // R14 and R15 are the chip's I/O ports: they make no sound.
            if (command == EnvelopeShape)
                regs[EnvelopeShape] = value & 0x0F;
            else if (command < EnvelopeShape)
                regs[command] = value;
            written = written || command < 14;
            continue;
        } else {
            stream.Failure = "damaged PSG data: command byte " + Hex(command) + " at offset " + std::to_string(pos - 1) +
                             " (0x00-0x0F, 0xFD, 0xFE or 0xFF expected)";
            break;
        }
        if (!endFrames(frames))
            stream.Failure = "the PSG song is longer than a song may be (" + std::to_string(MaxFrames) + " frames at most)";
    }
    // Writes after the last frame end still sound, for one frame.
    if (stream.Failure.empty() && written) endFrames(1);
    return stream;
}

}  // namespace

bool ParsePsg(CYmSong& song) {
    const std::uint8_t* image = song.Decruncher->Image.get();
    const std::size_t size = song.Decruncher->ImageSize();
    if (size < PsgHeaderSize)
        return RefuseSong(song, "truncated: PSG header of " + std::to_string(size) + " bytes, " +
                          std::to_string(PsgHeaderSize) + " needed");
    PsgStream stream = ReadCommands(image, size);
    if (!stream.Failure.empty()) return RefuseSong(song, stream.Failure);

    const std::uint8_t version = image[4];
    const std::uint8_t rate = version >= 10 ? image[5] : 0;
    song.SongMagic.assign(reinterpret_cast<const char*>(image), 4);
    song.PsgVersion = version;
    song.Chip = ChipModel::Ay38910;
    song.MasterClock = PsgClock;
    song.FrameRateMilli = rate == 0 ? PsgFrameRateMilli : rate * 1000;

    const std::uint32_t frames = static_cast<std::uint32_t>(stream.Frames.size());
    auto regs = std::make_unique<std::uint8_t[]>(std::size_t{frames} * 14 + 1);
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::size_t r = 0; r < 14; ++r) regs[r * frames + f] = stream.Frames[f][r];
    song.Decruncher->TakeImage(std::move(regs), frames * 14);

    song.SongKind = song.Kind = static_cast<std::uint8_t>(YmSongKind::Psg);
    song.FrameCount = frames;
    song.FrameData = 0;
    if (stream.Dangling)
        song.LoadNotes.push_back("the PSG data end with a register number without its value; the song plays to there");
    else if (!stream.Ended)
        song.LoadNotes.push_back("the PSG data end without their end mark (0xFD); the song plays to where they end");
    if (rate != 0 && !RenderLimits::UsableFrameRate(rate * 1000))
        song.LoadNotes.push_back("the stated frame rate of " + std::to_string(rate) +
                            " Hz is outside " +
                            std::to_string(SettingLimits::FrameRateMilli.Low / 1000) + ".." +
                            std::to_string(SettingLimits::FrameRateMilli.High / 1000) + " Hz and is not used");
    return true;
}
