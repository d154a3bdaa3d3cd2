// What a loaded song is, in one record, and how a YM5!/YM6! song uses its effect voices, read
// from its frames without playing them.

#include "archive/CYmDecruncher.h"
#include "player/Song.h"

EffectUse CYmSong::ScanEffects() const {
    EffectUse use;
    if (!HasEffects()) return use;
    // The loader refuses a song whose frames run past the image; never read past it all the same.
    if (!Decruncher->Image || FrameData + std::uint64_t{16} * FrameCount > Decruncher->ImageSize()) return use;

    constexpr auto sid = static_cast<std::uint8_t>(YmEffectKind::Sid);
    constexpr auto drum = static_cast<std::uint8_t>(YmEffectKind::DigiDrum);
    std::uint8_t b[16];
    const auto voice = [&](std::uint8_t spec, std::uint8_t prescalerByte, std::uint8_t timerCount, std::uint8_t fx) {
        const int channel = (spec >> 4) & 3;
        if (channel == 0) return;
        if ((prescalerByte >> 5) == 0 || timerCount == 0) {
            ++use.Stopped[fx];
            return;
        }
        ++use.Running[fx];
        if (fx == drum && (b[7 + channel] & 0x1F) >= DigiDrums.size()) use.MissingDrum = true;
    };
    const bool ym6 = KindOf() == YmSongKind::Ym6;
    for (std::uint32_t f = 0; f < FrameCount; ++f) {
        ReadFrame(f * FrameStride(), b);
        // A YM5! song has the SID on voice 1 and a DigiDrum on voice 2; a YM6! frame names both.
        voice(b[1], b[6], b[14], ym6 ? static_cast<std::uint8_t>(b[1] >> 6) : sid);
        voice(b[3], b[8], b[15], ym6 ? static_cast<std::uint8_t>(b[3] >> 6) : drum);
        use.SetsALevel = use.SetsALevel || (b[8] & 0x1F) != 0 || (b[9] & 0x1F) != 0 || (b[10] & 0x1F) != 0;
    }
    use.SetsALevel = use.SetsALevel || use.Running[drum] > 0;
    return use;
}

std::uint64_t CYmSong::HashRegisters() const {
    std::uint64_t hash = 0xcbf29ce484222325u;
    const std::uint8_t* image = Decruncher ? Decruncher->Image.get() : nullptr;
    const bool effects = HasEffects();
    const std::uint64_t bytes = std::uint64_t{FrameCount} * (effects ? 16 : 14);
    if (!image || FrameData + bytes > Decruncher->ImageSize()) return hash;
    std::uint8_t b[16];
    for (std::uint32_t f = 0; f < FrameCount; ++f) {
        if (effects) {
            ReadFrame(f * FrameStride(), b);
        } else {
            // The older formats, VTX and PSG hold 14 registers, register by register.
            for (std::uint32_t r = 0; r < 14; ++r) b[r] = image[FrameData + std::size_t{r} * FrameCount + f];
            b[14] = b[15] = 0;
        }
        for (std::uint8_t byte : b) hash = (hash ^ byte) * 0x100000001b3u;
    }
    return hash;
}

SongFacts CYmSong::ReadFacts() const {
    SongFacts facts;
    facts.Kind = KindOf();
    facts.Magic = Magic();
    facts.Format = facts.Kind == YmSongKind::Vtx ? "VTX" : facts.Kind == YmSongKind::Psg ? "PSG" : facts.Magic;
    facts.StatedChip = Chip;
    facts.Chip = Chip;
    facts.Frames = FrameCount;
    // YM2!, YM3! and PSG store no loop.
    if (facts.Kind != YmSongKind::Plain && facts.Kind != YmSongKind::Psg)
        facts.LoopFrame = static_cast<std::uint32_t>(LoopFrame);
    if (facts.Kind == YmSongKind::Vtx) {
        facts.StatedClock = MasterClock;
        facts.StatedFrameRateMilli = FrameRateMilli;
        facts.StatedLayout = static_cast<std::uint8_t>(StereoLayout);
        if (Year > 0) facts.Year = static_cast<std::uint32_t>(Year);
        facts.Program = Program;
        facts.Tracker = Tracker;
    }
    if (facts.Kind == YmSongKind::Psg) {
        facts.PsgVersion = PsgVersion;
        // A frame rate only versions 10 and up state; the clock is the format's own.
        if (PsgVersion.value_or(0) >= 10) facts.StatedFrameRateMilli = FrameRateMilli;
    }
    if (facts.HasEffects()) {
        facts.Interleaved = FramesInterleaved();
        facts.StatedClock = MasterClock;
        facts.StatedFrameRateMilli = FrameRateMilli;
        facts.Effects = ScanEffects();
        facts.CanSound = facts.Effects.SetsALevel;
        for (const DigiDrum& d : DigiDrums) facts.DigiDrumSizes.push_back(d.Size);
    }
    facts.Title = Title;
    facts.Author = Author;
    facts.Comment = Comment;
    facts.RegisterBytesMissing = RegisterBytesMissing;
    facts.RegisterHash = HashRegisters();
    facts.LoadWarnings = LoadNotes;
    facts.ArchiveMembers = ArchiveMembers;
    return facts;
}

void CYmSong::KeepFacts() { Known = ReadFacts(); }
