// The YM song loader: recognises the format by its magic, reads the header, the DigiDrums and the
// texts in place in the unpacked image, and fills the song the sequencer plays from. Every size
// the file states is checked against the image first, so a damaged or truncated song is refused
// and nothing ever reads past the image.

#include "player/SongLoader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "archive/CYmDecruncher.h"
#include "player/DacTable.h"
#include "archive/LhaArchive.h"
#include "archive/Sniff.h"
#include "player/SongText.h"

static_assert(std::endian::native == std::endian::little,
              "the YM header fields are converted with SwapBytes, which assumes a little-endian host");

std::uint32_t SwapBytes(std::uint32_t value, int count) {
    std::uint32_t result = 0;
    for (int c = 0; c < count && c < 4; ++c) {
        const std::uint32_t byte = (value >> (8 * c)) & 0xFF;
        result |= byte << (8 * (count - 1 - c));
    }
    return result;
}

namespace {

constexpr auto KindPlain = static_cast<std::uint8_t>(YmSongKind::Plain);
constexpr auto KindYm3b = static_cast<std::uint8_t>(YmSongKind::Ym3b);
constexpr auto KindYm5 = static_cast<std::uint8_t>(YmSongKind::Ym5);
constexpr auto KindYm6 = static_cast<std::uint8_t>(YmSongKind::Ym6);
constexpr auto KindUnknown = static_cast<std::uint8_t>(YmSongKind::Unknown);

constexpr std::size_t Ym5HeaderSize = 34;

// Attribute bits of a YM5!/YM6! header (the lowest byte of the big-endian field is file byte 19).
constexpr std::uint8_t AttrDrumsSigned = 0x02;
constexpr std::uint8_t AttrDrumsAreLevels = 0x04;

std::uint32_t ReadHost(const std::uint8_t* p, int count) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, static_cast<std::size_t>(count));
    return v;
}

std::uint32_t ReadBigEndian(const std::uint8_t* p, int count) {
    return SwapBytes(ReadHost(p, count), count);
}

void WriteHost(std::uint8_t* p, std::uint32_t v, int count) { std::memcpy(p, &v, static_cast<std::size_t>(count)); }


// A new image of `size` bytes, or none when memory runs out: a load refuses then, it does not raise.
std::unique_ptr<std::uint8_t[]> NewImage(std::size_t size) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size ? size : 1]);
}

// A raw YM file becomes the decruncher's image as it is.
std::string TakeRawImage(CYmDecruncher& d, const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return "file too large";
    std::unique_ptr<std::uint8_t[]> copy = NewImage(size);
    if (!copy) return "out of memory";
    if (size) std::memcpy(copy.get(), data, size);
    d.TakeImage(std::move(copy), static_cast<std::uint32_t>(size));
    return {};
}

// What the refusal of a known but unplayed kind adds.
const std::string OnlyRegisterDumps = ": only YM2!, YM3!, YM3b, YM5!, YM6!, VTX and PSG songs play";

// Register data that end before the stated number of frames: the image is made whole with bytes
// that change nothing, so the sequencer plays the song as stated and never reads past the image.
// "No change" per register: R0..R12 repeat the byte of the frame before (the chip's start value,
// 0, in the first frame), which writes the same value again; R13 is 255, the no-restart mark of
// the envelope shape; the timer counts R14/R15 are 0. The effect bits of R1/R3 (voice, channel,
// timer restart) are cleared in every frame whose voice timer count is missing, so no effect
// starts there and its channel plays the level its volume byte last gave; the count is the last
// byte of its voice in either layout, so it is missing whenever any of its voice's bytes is. A
// drum already started plays out, as in any frame that names no effect.
// In interleaved data the missing bytes are the last frames of the highest registers, so tones
// go on while envelope restarts and effects run out; in whole-frame data they are the last
// frames entire, and the song holds its last state to its stated end.
bool CompleteRegisterData(CYmDecruncher& d, std::size_t frameData, std::uint32_t frames, bool interleaved) {
    const std::size_t have = d.ImageSize() - frameData;
    const std::size_t size = frameData + std::size_t{frames} * 16;
    std::unique_ptr<std::uint8_t[]> image = NewImage(size);
    if (!image) return false;
    std::memcpy(image.get(), d.Image.get(), d.ImageSize());
    std::uint8_t* data = image.get() + frameData;
    auto at = [&](std::uint32_t r, std::uint32_t f) {
        return interleaved ? std::size_t{r} * frames + f : std::size_t{f} * 16 + r;
    };
    for (std::uint32_t f = 0; f < frames; ++f) {
        for (std::uint32_t r = 0; r < 16; ++r) {
            if (at(r, f) < have) continue;
            data[at(r, f)] = r == 13 ? 255 : r >= 14 ? 0 : f > 0 ? data[at(r, f - 1)] : 0;
        }
        if (at(14, f) >= have) data[at(1, f)] &= 0x0F;
        if (at(15, f) >= have) data[at(3, f)] &= 0x0F;
    }
    d.TakeImage(std::move(image), static_cast<std::uint32_t>(size));
    return true;
}

// A YM5!/YM6! header as read from the image: where each part lies, every size checked against the
// image, or why the song is refused.
struct Ym5Header {
    std::string Refusal;  // empty when the header is sound
    std::uint32_t Frames = 0;
    std::uint32_t Clock = 0;  // Hz
    std::uint32_t Rate = 0;   // Hz
    std::uint32_t Loop = 0;
    std::vector<DigiDrum> Drums;        // sizes; Data is set once the image is final
    std::vector<std::size_t> DrumStart;  // offsets in the image
    std::size_t TextStart[3] = {};       // title, author, comment
    std::size_t FrameData = 0;
};

Ym5Header RefusedHeader(std::string reason) {
    Ym5Header header;
    header.Refusal = std::move(reason);
    return header;
}

// The stated sizes, in file order: extra data, the DigiDrums, the three texts; the register data
// follow them.
Ym5Header ReadYm5Header(const std::uint8_t* image, std::size_t size) {
    if (size < Ym5HeaderSize)
        return RefusedHeader("truncated: header of " + std::to_string(size) + " bytes, " +
                             std::to_string(Ym5HeaderSize) + " needed");
    Ym5Header header;
    std::size_t pos = Ym5HeaderSize + ReadBigEndian(image + 32, 2);
    if (pos > size) return RefusedHeader("truncated: extra header data runs past the end of the file");
    const std::uint32_t drumCount = ReadBigEndian(image + 20, 2);
    header.Drums.resize(drumCount);
    header.DrumStart.resize(drumCount);
    for (std::uint32_t i = 0; i < drumCount; ++i) {
        if (size - pos < 4) return RefusedHeader("truncated: DigiDrum " + std::to_string(i + 1) + " has no size");
        const std::uint32_t n = ReadBigEndian(image + pos, 4);
        pos += 4;
        if (n > size - pos || n > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
            return RefusedHeader("truncated: DigiDrum " + std::to_string(i + 1) + " runs past the end of the file");
        header.Drums[i].Size = static_cast<std::int32_t>(n);
        header.DrumStart[i] = pos;
        pos += n;
    }
    for (std::size_t& start : header.TextStart) {
        const void* end = pos < size ? std::memchr(image + pos, 0, size - pos) : nullptr;
        if (!end) return RefusedHeader("truncated: the title, author and comment texts are not all ended");
        start = pos;
        pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - image) + 1;
    }
    header.FrameData = pos;
    header.Frames = ReadBigEndian(image + 12, 4);
    header.Clock = ReadBigEndian(image + 22, 4);
    header.Rate = ReadBigEndian(image + 26, 2);
    header.Loop = ReadBigEndian(image + 28, 4);
    return header;
}

// Sample bytes that are not chip levels already become the chip level nearest to them.
void DrumBytesToLevels(const std::vector<DigiDrum>& drums, std::uint8_t attributes) {
    if (attributes & AttrDrumsAreLevels) return;
    std::uint8_t volumeOf[256];
    for (int b = 0; b < 256; ++b) {
        const int v = (attributes & AttrDrumsSigned) ? static_cast<std::int8_t>(b) + 128 : b;
        volumeOf[b] = NearestChipVolume(257.0 * v);  // v / 255 * 65535
    }
    for (const DigiDrum& d : drums)
        for (std::int32_t i = 0; i < d.Size; ++i) d.Data[i] = volumeOf[d.Data[i]];
}

// A song refused: nothing playable is left, no frames that could point into an image that has
// been replaced or freed.
bool Refuse(CYmSong& song, std::string reason) {
    song.DigiDrums.clear();
    song.FrameCount = 0;
    song.Loaded = false;
    song.LoadError = std::move(reason);
    return false;
}

// A refusal by the parser, which also marks the kind unknown.
bool RefuseKind(CYmSong& song, std::string reason) { return RefuseSong(song, std::move(reason)); }

// A YM5!/YM6! song in the image: its header read and checked, short register data completed
// when allowed, then the drums, the texts and the header's numbers taken.
bool TakeYm5(CYmSong& song, const SongLoadOptions& options) {
    CYmDecruncher& d = *song.Decruncher;
    std::uint8_t* image = d.Image.get();
    const std::size_t size = d.ImageSize();
    Ym5Header header = ReadYm5Header(image, size);
    if (!header.Refusal.empty()) return RefuseKind(song, header.Refusal);

    const std::size_t pos = header.FrameData;
    const std::uint64_t need = std::uint64_t{header.Frames} * 16;
    if (need > size - pos) {
        if (!options.CompleteShortRegisterData || pos + need > Lha::MaxFileImageSize)
            return RefuseKind(song, "truncated: " + std::to_string(header.Frames) + " frames need " +
                                        std::to_string(need) + " bytes of register data, the file has " +
                                        std::to_string(size - pos));
        if (!CompleteRegisterData(d, pos, header.Frames, (image[19] & 1) != 0))
            return RefuseKind(song, "out of memory");
        song.RegisterBytesMissing = static_cast<std::uint32_t>(pos + need - size);
        image = d.Image.get();
    }
    for (std::size_t i = 0; i < header.Drums.size(); ++i) header.Drums[i].Data = image + header.DrumStart[i];

    std::memcpy(song.YmHeader, image, Ym5HeaderSize);
    WriteHost(song.YmHeader + 12, header.Frames, 4);
    WriteHost(song.YmHeader + 22, header.Clock, 4);
    WriteHost(song.YmHeader + 26, header.Rate, 2);
    WriteHost(song.YmHeader + 28, header.Loop, 4);
    song.LoopFrame = static_cast<std::int32_t>(header.Loop);
    song.LoopStart = song.LoopFrame;
    song.FrameCount = header.Frames;
    song.MasterClock = static_cast<std::int32_t>(header.Clock);
    song.FrameRateMilli = static_cast<std::int32_t>(header.Rate * 1000);

    DrumBytesToLevels(header.Drums, song.YmHeader[19]);
    song.DigiDrums = std::move(header.Drums);
    std::string* texts[3] = {&song.Title, &song.Author, &song.Comment};
    for (int t = 0; t < 3; ++t) texts[t]->assign(reinterpret_cast<const char*>(image + header.TextStart[t]));
    song.Comment = TrimSpacesAndControls(song.Comment);
    song.FrameData = static_cast<std::uint32_t>(pos);
    return true;
}

// The image by its magic: the register dumps taken, the other known kinds refused by name.
bool TakeImage(CYmSong& song, const SongLoadOptions& options) {
    const std::uint8_t* image = song.Decruncher->Image.get();
    const std::size_t size = image ? song.Decruncher->ImageSize() : 0;
    if (size < 4) return RefuseKind(song, "truncated: " + std::to_string(size) + " bytes, too short for a YM file");

    const auto magicIs = [image](const char* magic) { return std::memcmp(image, magic, 4) == 0; };
    if (magicIs("YM2!") || magicIs("YM3!")) {
        song.SongKind = KindPlain;
        song.FrameCount = static_cast<std::uint32_t>((size - 4) / 14);
        song.FrameData = 4;
        return true;
    }
    if (magicIs("YM3b")) {
        if (size < 8) return RefuseKind(song, "truncated: YM3b file without its loop frame");
        song.SongKind = song.Kind = KindYm3b;
        song.FrameCount = static_cast<std::uint32_t>((size - 8) / 14);
        song.LoopFrame = static_cast<std::int32_t>(ReadHost(image + size - 4, 4));
        song.LoopStart = song.LoopFrame;
        song.FrameData = 4;
        return true;
    }
    if (magicIs("YM5!") || magicIs("YM6!")) {
        song.SongKind = song.Kind = magicIs("YM5!") ? KindYm5 : KindYm6;
        return TakeYm5(song, options);
    }
    if (magicIs("YM4!")) return RefuseKind(song, "a YM4! song, which is not played" + OnlyRegisterDumps);
    if (magicIs("YMT1") || magicIs("YMT2"))
        return RefuseKind(song, "a YM-Tracker song (" + PrintableBytes(image, 4) + "), which is not played" +
                                    OnlyRegisterDumps);
    if (magicIs("MIX1")) return RefuseKind(song, "a sampled mix (MIX1), which is not played" + OnlyRegisterDumps);
    if (HasPsgMagic(image, size)) return ParsePsg(song);
    if (HasVtxChipId(image, size)) return ParseVtx(song);
    return RefuseKind(song, "unknown format (magic \"" + PrintableBytes(image, 4) + "\")");
}

// The start of every load: the previous song is forgotten.
void BeginLoad(CYmSong& song, const std::string& name) {
    song.Clear();
    song.FileName = name;
}

}  // namespace

std::string TrimSpacesAndControls(const std::string& s) {
    auto keep = [](char c) { return static_cast<unsigned char>(c) > 0x20; };
    const auto first = std::find_if(s.begin(), s.end(), keep);
    const auto last = std::find_if(s.rbegin(), s.rend(), keep).base();
    return first < last ? std::string(first, last) : std::string();
}

bool RefuseSong(CYmSong& song, std::string reason) {
    song.SongKind = song.Kind = KindUnknown;
    return Refuse(song, std::move(reason));
}

bool ParseSong(CYmSong& song, const SongLoadOptions& options) {
    if (!TakeImage(song, options)) return false;
    if (song.LoopStart < 0) {
        song.LoopFrame = 0;
        song.LoopStart = 0;
    } else {
        song.LoopFrame = song.LoopStart;
    }
    song.PlayFrames = song.FrameCount;
    song.Loaded = song.SongKind != KindUnknown;
    return song.Loaded;
}

bool LoadSongResource(CYmSong& song, const std::string& name) {
    BeginLoad(song, name);
    if (!song.Decruncher->LoadFromResource(name))
        return Refuse(song, "resource not found or not a valid -lh5- archive");
    return ParseSong(song);
}

bool LoadSongBytes(CYmSong& song, const std::string& name, const std::uint8_t* data, std::size_t size,
                   const SongLoadOptions& options) {
    BeginLoad(song, name);
    if (!data) size = 0;
    std::string failure;
    if (SniffContent(data, size) == ContentKind::LhaArchive) {
        const Lha::UnpackResult unpacked = Lha::UnpackSong(*song.Decruncher, data, size);
        failure = unpacked.Error;
        song.ArchiveMembers = unpacked.Members;
    } else {
        failure = TakeRawImage(*song.Decruncher, data, size);
    }
    if (!failure.empty()) return Refuse(song, failure);
    return ParseSong(song, options);
}
