// The loaded song described in one record, for players that show or tag it.

#include "player/CYmPlayer.h"

SongFacts CYmEngine::Facts() const {
    SongFacts facts;
    facts.Kind = Kind();
    facts.Magic = Magic();
    facts.Format = facts.Kind == YmSongKind::Vtx ? "VTX" : facts.Kind == YmSongKind::Psg ? "PSG" : facts.Magic;
    facts.StatedChip = Song->Chip;
    facts.Chip = ChipInEffect();
    facts.Frames = FrameCount;
    // YM2!, YM3! and PSG store no loop.
    if (facts.Kind != YmSongKind::Plain && facts.Kind != YmSongKind::Psg)
        facts.LoopFrame = static_cast<std::uint32_t>(LoopFrame);
    if (facts.Kind == YmSongKind::Vtx) {
        facts.StatedClock = Song->MasterClock;
        facts.StatedFrameRateMilli = Song->FrameRateMilli;
        facts.StatedLayout = static_cast<std::uint8_t>(Song->StereoLayout);
        if (Song->Year > 0) facts.Year = static_cast<std::uint32_t>(Song->Year);
        facts.Program = Song->Program;
        facts.Tracker = Song->Tracker;
    }
    if (facts.Kind == YmSongKind::Psg) {
        facts.PsgVersion = PsgVersion;
        // A frame rate only versions 10 and up state; the clock is the format's own.
        if (PsgVersion.value_or(0) >= 10) facts.StatedFrameRateMilli = Song->FrameRateMilli;
    }
    if (facts.HasEffects()) {
        facts.Interleaved = FramesInterleaved();
        facts.StatedClock = Song->MasterClock;
        facts.StatedFrameRateMilli = Song->FrameRateMilli;
        facts.Effects = ScanEffects();
        for (const DigiDrum& d : DigiDrums) facts.DigiDrumSizes.push_back(d.Size);
    }
    facts.Clock = ChipClock;
    facts.FrameRateMilli = FrameRate;
    facts.Title = Song->Title;
    facts.Author = Song->Author;
    facts.Comment = Song->Comment;
    facts.RegisterBytesMissing = RegisterBytesMissing;
    facts.LoadWarnings = LoadNotes;
    facts.ArchiveMembers = ArchiveMembers;
    return facts;
}
