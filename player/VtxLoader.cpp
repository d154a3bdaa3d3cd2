// VTX songs: a small header stating the chip, stereo, loop, clock, frame rate and year, a few
// texts, then the register data packed by -lh5- with no archive around them. The unpacked data
// are register-major frames of 14 registers, as in YM3!, so the song plays as a plain one.

#include <algorithm>
#include <limits>
#include <vector>

#include "archive/CYmDecruncher.h"
#include "archive/LhaArchive.h"
#include "archive/Sniff.h"
#include "player/SongLoader.h"
#include "player/SettingLimits.h"
#include "player/SongText.h"

namespace {

constexpr std::uint32_t VtxFrameBytes = 14;

std::string TextAt(const std::uint8_t* image, const VtxHeader& header, int t) {
    return t < header.TextCount ? std::string(reinterpret_cast<const char*>(image + header.TextStart[t])) : std::string();
}

}  // namespace

bool ParseVtx(CYmSong& song) {
    const std::uint8_t* image = song.Decruncher->Image.get();
    const std::size_t size = song.Decruncher->ImageSize();
    auto refuse = [&song](std::string reason) { return RefuseSong(song, std::move(reason)); };

    VtxHeader header;
    if (std::string failure = ReadVtxHeader(image, size, header); !failure.empty()) return refuse(failure);
    const std::uint32_t bytes = header.UnpackedSize;
    if (bytes % VtxFrameBytes != 0)
        return refuse("the VTX register data of " + std::to_string(bytes) +
                      " bytes are not a whole number of 14-register frames");
    if (bytes > Lha::MaxFileImageSize)
        return refuse("the VTX register data of " + std::to_string(bytes) + " bytes are more than a song holds (" +
                      std::to_string(Lha::MaxFileImageSize) + " at most)");
    if (bytes > 0 && header.DataStart >= size) return refuse("truncated: the VTX file ends before its register data");

    // The header and texts are taken before the image is replaced by the frames.
    song.SongMagic.assign(header.Id, 2);
    song.Chip = header.Ay ? ChipModel::Ay38910 : ChipModel::Ym2149;
    song.StereoLayout = header.Stereo;
    song.LoopStart = header.LoopFrame;
    song.MasterClock = static_cast<std::int32_t>(std::min<std::uint32_t>(header.Clock, std::numeric_limits<std::int32_t>::max()));
    song.FrameRateMilli = header.FrameRate * 1000;
    song.Year = header.Year;
    song.Title = TextAt(image, header, 0);
    song.Author = TextAt(image, header, 1);
    song.Program = TextAt(image, header, 2);
    song.Tracker = TextAt(image, header, 3);
    song.Comment = TrimSpacesAndControls(TextAt(image, header, 4));

    // The packed data are copied out: unpacking replaces the image they are in. The stream carries no
    // check sum, so one that needs bits past its end is taken as cut short.
    const std::vector<std::uint8_t> packed(image + std::min(header.DataStart, size), image + size);
    bool unpacked = true;
    if (bytes == 0)
        song.Decruncher->TakeImage(std::make_unique<std::uint8_t[]>(1), 0);
    else
        unpacked = song.Decruncher->Unpack(packed.data(), 0, static_cast<std::uint32_t>(packed.size()), bytes, 13) &&
                   !song.Decruncher->StreamDecoder().ReadPastEnd();
    if (!unpacked)
        return refuse("the VTX register data do not unpack to the stated " + std::to_string(bytes) +
                      " bytes (the packed data are damaged or cut short)");

    song.SongKind = song.Kind = static_cast<std::uint8_t>(YmSongKind::Vtx);
    song.FrameCount = bytes / VtxFrameBytes;
    song.FrameData = 0;
    if (!RenderLimits::UsableClock(header.Clock))
        song.LoadNotes.push_back("the stated chip clock of " + std::to_string(header.Clock) + " Hz is outside " +
                            std::to_string(SettingLimits::ChipClock.Low) + ".." +
                            std::to_string(SettingLimits::ChipClock.High) + " and is not used");
    if (!RenderLimits::UsableFrameRate(header.FrameRate * 1000))
        song.LoadNotes.push_back("the stated frame rate of " + std::to_string(header.FrameRate) +
                            " Hz is outside " +
                            std::to_string(SettingLimits::FrameRateMilli.Low / 1000) + ".." +
                            std::to_string(SettingLimits::FrameRateMilli.High / 1000) + " Hz and is not used");
    return true;
}
