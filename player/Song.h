#pragma once
// A song as the loader makes it from a file: the header's facts, the texts, the register frames
// and the DigiDrums, all in the unpacked image it owns. Read-only once loaded; the sequencer
// plays from it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/SongRecords.h"

class CYmDecruncher;

struct DigiDrum {
    std::int32_t Size = 0;         // sample bytes
    std::uint8_t* Data = nullptr;  // first sample byte, inside the decruncher's Image
};

class CYmSong {
public:
    CYmSong();
    virtual ~CYmSong();
    CYmSong(const CYmSong&) = delete;
    CYmSong& operator=(const CYmSong&) = delete;

    // Forgets the song: the facts back to their start values, no frames, no drums, no reason.
    void Clear();

    std::string Author;
    std::string Title;
    std::string FileName;
    std::string Comment;
    std::uint32_t PlayFrames;
    std::int32_t LoopStart;
    std::uint8_t Kind;
    std::int32_t MasterClock;
    std::int32_t FrameRateMilli;
    // What VTX and PSG songs state beyond the YM fields. YM songs are YM2149 songs.
    ChipModel Chip;
    std::int32_t Year;          // -1: none stated
    std::int32_t StereoLayout;  // the stated layout code as stored (0..6 are known); -1: none stated
    std::string Program;        // the program the music came from
    std::string Tracker;        // the tracker it was written in

    // ---- What the loader found ---------------------------------------------------------------
    std::unique_ptr<CYmDecruncher> Decruncher;  // holds the unpacked image
    std::uint8_t SongKind = 0;
    std::uint8_t YmHeader[34] = {};  // of YM5!/YM6! songs, its numbers in host order
    std::uint32_t FrameCount = 0;
    std::uint32_t FrameData = 0;  // offset of the register frames in the image
    std::int32_t LoopFrame = 0;
    std::vector<DigiDrum> DigiDrums;
    bool Loaded = false;
    std::string LoadError;                  // empty after a successful load, else a short reason
    std::uint32_t RegisterBytesMissing = 0;  // completed by the load because the file ended early
    std::uint32_t ArchiveMembers = 0;        // of the archive a file load unpacked; 0 for a plain file
    // VTX and PSG songs: the file's first bytes (the image then holds the frames), and damage the
    // load put up with, one sentence each.
    std::string SongMagic;
    std::optional<std::uint8_t> PsgVersion;
    std::vector<std::string> LoadNotes;

    YmSongKind KindOf() const { return static_cast<YmSongKind>(SongKind); }
    bool HasEffects() const { return KindOf() == YmSongKind::Ym5 || KindOf() == YmSongKind::Ym6; }
    // The image's first four bytes (the magic), empty without an image.
    std::string Magic() const;
    bool FramesInterleaved() const { return (YmHeader[19] & 1) != 0; }
    // The frame a wrap goes to, always inside the song.
    std::uint32_t LoopTarget() const;
    // Steps of FramePos from one YM5!/YM6! frame to the next: frame numbers when the frames are
    // interleaved, else byte offsets.
    std::uint32_t FrameStride() const { return FramesInterleaved() ? 1 : 16; }
    // The 16 bytes of the YM5!/YM6! frame at a position as FramePos counts it.
    void ReadFrame(std::uint32_t pos, std::uint8_t b[16]) const;
    // Walks every frame of a YM5!/YM6! song as the sequencer would fetch it, without playing it;
    // other songs use no effects.
    EffectUse ScanEffects() const;
    // Both of what the frames tell (see SongFacts::Effects and RegisterHash) in one walk over them.
    SongAnalysis Analyse() const;
    // The song's part of its facts (the clock and frame rate it plays at are the renderer's), as
    // the last load left them. They are read once, at the end of each load: the effect scan and
    // the register hash walk every frame.
    const SongFacts& Facts() const { return Known; }
    void KeepFacts();

private:
    SongFacts ReadFacts() const;
    SongFacts Known;
};
