// What a loaded song is, in one record, and how a YM5!/YM6! song uses its effect voices, read
// from its frames without playing them.

#include "archive/CYmDecruncher.h"
#include "player/Song.h"

namespace {

// FNV-1a, 64 bits.
constexpr std::uint64_t HashStart = 0xcbf29ce484222325u;
constexpr std::uint64_t HashPrime = 0x100000001b3u;

}  // namespace

// One walk over the frames for both: a long song is read once, not once per question.
SongAnalysis CYmSong::Analyse() const {
    SongAnalysis analysis;
    analysis.RegisterHash = HashStart;
    const std::uint8_t* image = Decruncher ? Decruncher->Image.get() : nullptr;
    const bool effects = HasEffects();
    const int registers = effects ? 16 : 14;
    // The loader refuses a song whose frames run past the image; never read past it all the same.
    if (!image || FrameData + std::uint64_t{FrameCount} * static_cast<unsigned>(registers) > Decruncher->ImageSize())
        return analysis;
    // The older formats, VTX and PSG hold their registers one after the other, as interleaved
    // YM5!/YM6! frames do; other YM5!/YM6! frames are 16 bytes each.
    const bool byRegister = !effects || FramesInterleaved();
    const std::size_t registerStep = byRegister ? FrameCount : 1;
    const std::size_t frameStep = byRegister ? 1 : 16;
    const std::uint8_t* frame = image + FrameData;

    EffectUse& use = analysis.Effects;
    constexpr auto sid = static_cast<std::uint8_t>(YmEffectKind::Sid);
    constexpr auto drum = static_cast<std::uint8_t>(YmEffectKind::DigiDrum);
    std::uint8_t b[16] = {};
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
    std::uint64_t hash = HashStart;
    bool setsALevel = false;
    for (std::uint32_t f = 0; f < FrameCount; ++f, frame += frameStep) {
        for (int r = 0; r < registers; ++r) b[r] = frame[static_cast<std::size_t>(r) * registerStep];
        for (std::uint8_t byte : b) hash = (hash ^ byte) * HashPrime;
        if (!effects) continue;
        // A YM5! song has the SID on voice 1 and a DigiDrum on voice 2; a YM6! frame names both.
        voice(b[1], b[6], b[14], ym6 ? static_cast<std::uint8_t>(b[1] >> 6) : sid);
        voice(b[3], b[8], b[15], ym6 ? static_cast<std::uint8_t>(b[3] >> 6) : drum);
        setsALevel = setsALevel || (b[8] & 0x1F) != 0 || (b[9] & 0x1F) != 0 || (b[10] & 0x1F) != 0;
    }
    use.SetsALevel = effects && (setsALevel || use.Running[drum] > 0);
    analysis.RegisterHash = hash;
    return analysis;
}

EffectUse CYmSong::ScanEffects() const { return Analyse().Effects; }

SongFacts CYmSong::ReadFacts() const {
    const SongAnalysis analysis = Analyse();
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
        facts.Effects = analysis.Effects;
        facts.CanSound = facts.Effects.SetsALevel;
        for (const DigiDrum& d : DigiDrums) facts.DigiDrumSizes.push_back(d.Size);
    }
    facts.Title = Title;
    facts.Author = Author;
    facts.Comment = Comment;
    facts.RegisterBytesMissing = RegisterBytesMissing;
    facts.RegisterHash = analysis.RegisterHash;
    facts.LoadWarnings = LoadNotes;
    facts.ArchiveMembers = ArchiveMembers;
    return facts;
}

void CYmSong::KeepFacts() { Known = ReadFacts(); }
