// The loaded song described in one record, for players that show or tag it.

#include "player/CYmPlayer.h"

SongFacts CYmEngine::Facts() const {
    SongFacts facts;
    facts.Kind = Kind();
    facts.Magic = Magic();
    facts.Frames = FrameCount;
    if (facts.Kind != YmSongKind::Plain) facts.LoopFrame = static_cast<std::uint32_t>(LoopFrame);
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
    facts.ArchiveMembers = ArchiveMembers;
    return facts;
}
