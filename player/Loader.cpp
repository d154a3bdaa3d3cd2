// The YM song loader: recognises the format by its magic, reads the header, the DigiDrums and the
// texts in place in the unpacked image, and sets the fields the sequencer plays from. Every size
// the file states is checked against the image first, so a damaged or truncated song is refused
// and nothing ever reads past the image.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "archive/CYmDecruncher.h"
#include "player/CYmPlayer.h"
#include "archive/LhaArchive.h"
#include "archive/Sniff.h"
#include "player/Snapshot.h"
#include "player/SongText.h"

static_assert(std::endian::native == std::endian::little,
              "the YM header fields are converted with SwapBytes, which assumes a little-endian host");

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
    return CYmEngine::SwapBytes(ReadHost(p, count), count);
}

void WriteHost(std::uint8_t* p, std::uint32_t v, int count) { std::memcpy(p, &v, static_cast<std::size_t>(count)); }

// The 4-bit chip volume whose output level lies nearest to level (0..65535); a tie goes up.
std::uint8_t NearestChipVolume(double level) {
    const std::uint16_t* dac = CYmPlayer::DacTable;
    int j = 1;
    while (j < 31 && dac[j] < level) j += 2;
    if (j > 1 && level - dac[j - 2] < dac[j] - level) j -= 2;
    return static_cast<std::uint8_t>(j / 2);
}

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

}  // namespace

std::string TrimSpacesAndControls(const std::string& s) {
    auto keep = [](char c) { return static_cast<unsigned char>(c) > 0x20; };
    const auto first = std::find_if(s.begin(), s.end(), keep);
    const auto last = std::find_if(s.rbegin(), s.rend(), keep).base();
    return first < last ? std::string(first, last) : std::string();
}

// The start of every load: stop playback, forget the previous song.
void CYmEngine::BeginLoad() {
    Stop();
    Song->Clear();
    DigiDrums.clear();
    SongKind = Song->Kind;
    LoadError.clear();
    RegisterBytesMissing = 0;
    History->Forget();
    ArchiveMembers = 0;
    SongMagic.clear();
    PsgVersion.reset();
    LoadNotes.clear();
}

// A refused song leaves nothing playable behind: no fill routine and no frames that could point
// into an image that has been replaced or freed.
bool CYmEngine::RefuseLoad(std::string reason) {
    DigiDrums.clear();
    FrameCount = 0;
    FramesTotal = 0;
    FillBuffer = nullptr;
    Loaded = false;
    LoadError = std::move(reason);
    return false;
}

// A file that is not a song it can play: the kind is unknown, and nothing is playable.
bool CYmEngine::RefuseSong(std::string reason) {
    SongKind = Song->Kind = KindUnknown;
    return RefuseLoad(std::move(reason));
}

// After the image is in place: parse it and settle whether the engine can play.
bool CYmEngine::FinishLoad(const std::string& name, const SongLoadOptions& options) {
    Song->FileName = name;
    Loaded = ParseSong(options) && SongKind != KindUnknown;
    return Loaded;
}

std::uint32_t CYmEngine::SwapBytes(std::uint32_t value, int count) {
    std::uint32_t result = 0;
    for (int c = 0; c < count && c < 4; ++c) {
        const std::uint32_t byte = (value >> (8 * c)) & 0xFF;
        result |= byte << (8 * (count - 1 - c));
    }
    return result;
}

bool CYmEngine::LoadSong(const std::string& name) {
    BeginLoad();
    if (!Decruncher->LoadFromResource(name))
        return RefuseLoad("resource not found or not a valid -lh5- archive");
    return FinishLoad(name);
}

bool CYmEngine::LoadSongFromMemory(const std::string& name, const std::uint8_t* data, std::size_t size,
                                   const SongLoadOptions& options) {
    BeginLoad();
    if (!data) size = 0;
    std::string failure;
    if (SniffContent(data, size) == ContentKind::LhaArchive) {
        const Lha::UnpackResult unpacked = Lha::UnpackSong(*Decruncher, data, size);
        failure = unpacked.Error;
        ArchiveMembers = unpacked.Members;
    } else {
        failure = TakeRawImage(*Decruncher, data, size);
    }
    if (!failure.empty()) return RefuseLoad(failure);
    return FinishLoad(name, options);
}

bool CYmEngine::ParseSong(const SongLoadOptions& options) {
    std::uint8_t* image = Decruncher->Image.get();
    const std::size_t size = image ? Decruncher->ImageSize() : 0;

    auto refuse = [this](std::string reason) { return RefuseSong(std::move(reason)); };

    if (size < 4) return refuse("truncated: " + std::to_string(size) + " bytes, too short for a YM file");

    const auto magicIs = [image](const char* magic) { return std::memcmp(image, magic, 4) == 0; };
    if (magicIs("YM2!") || magicIs("YM3!")) {
        SongKind = KindPlain;
        FrameCount = static_cast<std::uint32_t>((size - 4) / 14);
        FrameData = 4;
    } else if (magicIs("YM3b")) {
        if (size < 8) return refuse("truncated: YM3b file without its loop frame");
        SongKind = Song->Kind = KindYm3b;
        FrameCount = static_cast<std::uint32_t>((size - 8) / 14);
        LoopFrame = static_cast<std::int32_t>(ReadHost(image + size - 4, 4));
        Song->LoopStart = LoopFrame;
        FrameData = 4;
    } else if (magicIs("YM5!") || magicIs("YM6!")) {
        SongKind = Song->Kind = magicIs("YM5!") ? KindYm5 : KindYm6;
        if (size < Ym5HeaderSize)
            return refuse("truncated: header of " + std::to_string(size) + " bytes, " + std::to_string(Ym5HeaderSize) +
                          " needed");

        // Check every stated size against the image before anything is converted or kept.
        std::size_t pos = Ym5HeaderSize + ReadBigEndian(image + 32, 2);
        if (pos > size) return refuse("truncated: extra header data runs past the end of the file");
        const std::uint32_t drumCount = ReadBigEndian(image + 20, 2);
        std::vector<DigiDrum> drums(drumCount);
        std::vector<std::size_t> drumStart(drumCount);
        for (std::uint32_t i = 0; i < drumCount; ++i) {
            if (size - pos < 4) return refuse("truncated: DigiDrum " + std::to_string(i + 1) + " has no size");
            const std::uint32_t n = ReadBigEndian(image + pos, 4);
            pos += 4;
            if (n > size - pos || n > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
                return refuse("truncated: DigiDrum " + std::to_string(i + 1) + " runs past the end of the file");
            drums[i].Size = static_cast<std::int32_t>(n);
            drumStart[i] = pos;
            pos += n;
        }
        std::string* texts[3] = {&Song->Title, &Song->Author, &Song->Comment};
        std::size_t textStart[3] = {};
        for (int t = 0; t < 3; ++t) {
            const void* end = pos < size ? std::memchr(image + pos, 0, size - pos) : nullptr;
            if (!end) return refuse("truncated: the title, author and comment texts are not all ended");
            textStart[t] = pos;
            pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - image) + 1;
        }
        const std::uint32_t frames = ReadBigEndian(image + 12, 4);
        const std::uint64_t need = std::uint64_t{frames} * 16;
        if (need > size - pos) {
            if (!options.CompleteShortRegisterData || pos + need > Lha::MaxFileImageSize)
                return refuse("truncated: " + std::to_string(frames) + " frames need " + std::to_string(need) +
                              " bytes of register data, the file has " + std::to_string(size - pos));
            if (!CompleteRegisterData(*Decruncher, pos, frames, (image[19] & 1) != 0)) return refuse("out of memory");
            RegisterBytesMissing = static_cast<std::uint32_t>(pos + need - size);
            image = Decruncher->Image.get();
        }
        for (std::uint32_t i = 0; i < drumCount; ++i) drums[i].Data = image + drumStart[i];

        std::memcpy(YmHeader, image, Ym5HeaderSize);
        const std::uint32_t loop = ReadBigEndian(YmHeader + 28, 4);
        const std::uint32_t clock = ReadBigEndian(YmHeader + 22, 4);
        const std::uint32_t rate = ReadBigEndian(YmHeader + 26, 2);
        WriteHost(YmHeader + 12, frames, 4);
        WriteHost(YmHeader + 22, clock, 4);
        WriteHost(YmHeader + 26, rate, 2);
        WriteHost(YmHeader + 28, loop, 4);
        LoopFrame = static_cast<std::int32_t>(loop);
        Song->LoopStart = LoopFrame;
        FrameCount = frames;
        Song->MasterClock = static_cast<std::int32_t>(clock);
        Song->FrameRateMilli = static_cast<std::int32_t>(rate * 1000);

        const std::uint8_t attributes = YmHeader[19];
        if (!(attributes & AttrDrumsAreLevels)) {
            std::uint8_t volumeOf[256];
            for (int b = 0; b < 256; ++b) {
                const int v = (attributes & AttrDrumsSigned) ? static_cast<std::int8_t>(b) + 128 : b;
                volumeOf[b] = NearestChipVolume(257.0 * v);  // v / 255 * 65535
            }
            for (const DigiDrum& d : drums)
                for (std::int32_t i = 0; i < d.Size; ++i) d.Data[i] = volumeOf[d.Data[i]];
        }
        DigiDrums = std::move(drums);

        for (int t = 0; t < 3; ++t) texts[t]->assign(reinterpret_cast<const char*>(image + textStart[t]));
        Song->Comment = TrimSpacesAndControls(Song->Comment);
        FrameData = static_cast<std::uint32_t>(pos);
    } else if (magicIs("YM4!")) {
        return refuse("a YM4! song, which is not played" + OnlyRegisterDumps);
    } else if (magicIs("YMT1") || magicIs("YMT2")) {
        return refuse("a YM-Tracker song (" + PrintableBytes(image, 4) + "), which is not played" + OnlyRegisterDumps);
    } else if (magicIs("MIX1")) {
        return refuse("a sampled mix (MIX1), which is not played" + OnlyRegisterDumps);
    } else if (HasPsgMagic(image, size)) {
        return ParsePsg();
    } else if (HasVtxChipId(image, size)) {
        return ParseVtx();
    } else {
        return refuse("unknown format (magic \"" + PrintableBytes(image, 4) + "\")");
    }

    return FinishParse();
}

bool CYmEngine::FinishParse() {
    switch (Kind()) {
    case YmSongKind::Ym5:
        FillBuffer = &CYmEngine::FillYm5;
        break;
    case YmSongKind::Ym6:
        FillBuffer = &CYmEngine::FillYm6;
        break;
    default:
        FillBuffer = &CYmEngine::FillPlain;
        break;
    }
    BuildSinusTable();
    // A VTX or PSG song plays at the timing it states (or its format implies) from the start.
    if (Kind() == YmSongKind::Vtx || Kind() == YmSongKind::Psg)
        UseSongTiming();
    else
        SetChipClock(2000000);
    BuildLevelTables();

    if (Song->LoopStart < 0) {
        LoopFrame = 0;
        Song->LoopStart = 0;
    } else {
        LoopFrame = Song->LoopStart;
    }
    FramesTotal = FrameCount;
    Song->PlayFrames = FramesTotal;
    return true;
}

std::string CYmEngine::Magic() const {
    if (Kind() == YmSongKind::Vtx || Kind() == YmSongKind::Psg) return SongMagic;
    if (!Decruncher->Image || Decruncher->ImageSize() < 4) return {};
    return std::string(reinterpret_cast<const char*>(Decruncher->Image.get()), 4);
}

// Row v is one period of a sine whose peak is chip volume v, eight steps long and starting at its
// middle; every step is the chip volume whose output level lies nearest to the sine's level.
void CYmEngine::BuildSinusTable() {
    constexpr double Pi = 3.14159265358979323846;
    for (int v = 0; v < 16; ++v) {
        const double peak = CYmPlayer::DacTable[2 * v + 1];
        for (int k = 0; k < 8; ++k)
            SinusTable[v][k] = NearestChipVolume(peak * (1.0 + std::sin(2.0 * Pi * k / 8.0)) / 2.0);
    }
}
