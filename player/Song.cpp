// The loaded song's own questions: its magic, where its loop goes, its frames and its facts.

#include "player/Song.h"

#include "archive/CYmDecruncher.h"

CYmSong::CYmSong() : Decruncher(std::make_unique<CYmDecruncher>()) { Clear(); }

CYmSong::~CYmSong() = default;

void CYmSong::Clear() {
    Author.clear();
    Title.clear();
    FileName.clear();
    Comment.clear();
    PlayFrames = 0;
    LoopStart = -1;
    Kind = 0;
    MasterClock = -2;
    FrameRateMilli = -2;
    Chip = ChipModel::Ym2149;
    Year = -1;
    StereoLayout = -1;
    Program.clear();
    Tracker.clear();
    SongKind = Kind;
    DigiDrums.clear();
    FrameCount = 0;
    Loaded = false;
    LoadError.clear();
    RegisterBytesMissing = 0;
    ArchiveMembers = 0;
    SongMagic.clear();
    PsgVersion.reset();
    LoadNotes.clear();
}

std::string CYmSong::Magic() const {
    if (KindOf() == YmSongKind::Vtx || KindOf() == YmSongKind::Psg) return SongMagic;
    if (!Decruncher->Image || Decruncher->ImageSize() < 4) return {};
    return std::string(reinterpret_cast<const char*>(Decruncher->Image.get()), 4);
}

// A loop frame the file placed at or past the end of the song starts the song over instead.
std::uint32_t CYmSong::LoopTarget() const {
    return LoopFrame >= 0 && static_cast<std::uint32_t>(LoopFrame) < FrameCount ? static_cast<std::uint32_t>(LoopFrame)
                                                                                : 0;
}

void CYmSong::ReadFrame(std::uint32_t pos, std::uint8_t b[16]) const {
    const std::uint8_t* data = Decruncher->Image.get() + FrameData;
    if (FramesInterleaved()) {
        for (std::uint32_t r = 0; r < 16; ++r) b[r] = data[r * FrameCount + pos];
    } else {
        for (std::uint32_t r = 0; r < 16; ++r) b[r] = data[pos + r];
    }
}
