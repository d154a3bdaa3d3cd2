// VTX songs: a small header stating the chip, stereo, loop, clock, frame rate and year, a few
// texts, then the register data packed by -lh5- with no archive around them. The unpacked data
// are register-major frames of 14 registers, as in YM3!, so the song plays as a plain one.

#include <algorithm>
#include <limits>
#include <vector>

#include "archive/CYmDecruncher.h"
#include "archive/LhaArchive.h"
#include "archive/Sniff.h"
#include "player/CYmPlayer.h"
#include "player/SettingLimits.h"
#include "player/SongText.h"

namespace {

constexpr std::uint32_t VtxFrameBytes = 14;

std::string TextAt(const std::uint8_t* image, const VtxHeader& header, int t) {
    return t < header.TextCount ? std::string(reinterpret_cast<const char*>(image + header.TextStart[t])) : std::string();
}

}  // namespace

bool CYmEngine::ParseVtx() {
    const std::uint8_t* image = Decruncher->Image.get();
    const std::size_t size = Decruncher->ImageSize();
    auto refuse = [this](std::string reason) { return RefuseSong(std::move(reason)); };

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
    SongMagic.assign(header.Id, 2);
    Song->Chip = header.Ay ? ChipModel::Ay38910 : ChipModel::Ym2149;
    Song->StereoLayout = header.Stereo;
    Song->LoopStart = header.LoopFrame;
    Song->MasterClock = static_cast<std::int32_t>(std::min<std::uint32_t>(header.Clock, std::numeric_limits<std::int32_t>::max()));
    Song->FrameRateMilli = header.FrameRate * 1000;
    Song->Year = header.Year;
    Song->Title = TextAt(image, header, 0);
    Song->Author = TextAt(image, header, 1);
    Song->Program = TextAt(image, header, 2);
    Song->Tracker = TextAt(image, header, 3);
    Song->Comment = TrimSpacesAndControls(TextAt(image, header, 4));

    // The packed data are copied out: unpacking replaces the image they are in. The stream carries no
    // check sum, so one that needs bits past its end is taken as cut short.
    const std::vector<std::uint8_t> packed(image + std::min(header.DataStart, size), image + size);
    bool unpacked = true;
    if (bytes == 0)
        Decruncher->TakeImage(std::make_unique<std::uint8_t[]>(1), 0);
    else
        unpacked = Decruncher->Unpack(packed.data(), 0, static_cast<std::uint32_t>(packed.size()), bytes, 13) &&
                   !Decruncher->StreamDecoder().ReadPastEnd();
    if (!unpacked)
        return refuse("the VTX register data do not unpack to the stated " + std::to_string(bytes) +
                      " bytes (the packed data are damaged or cut short)");

    SongKind = Song->Kind = static_cast<std::uint8_t>(YmSongKind::Vtx);
    FrameCount = bytes / VtxFrameBytes;
    FrameData = 0;
    if (!UsableClock(header.Clock))
        LoadNotes.push_back("the stated chip clock of " + std::to_string(header.Clock) + " Hz is outside " +
                            std::to_string(SettingLimits::ChipClock.Low) + ".." +
                            std::to_string(SettingLimits::ChipClock.High) + " and is not used");
    if (!UsableFrameRate(header.FrameRate * 1000))
        LoadNotes.push_back("the stated frame rate of " + std::to_string(header.FrameRate) +
                            " Hz is outside " +
                            std::to_string(SettingLimits::FrameRateMilli.Low / 1000) + ".." +
                            std::to_string(SettingLimits::FrameRateMilli.High / 1000) + " Hz and is not used");
    return FinishParse();
}
