#pragma once
// One input file's way through ymplay: read from disk, loaded into the engine, set up with the
// user's options, described (--info) or rendered.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "player/CYmPlayer.h"
#include "ymplay/Options.h"

namespace ymplay {

// Real YM files are a few hundred kilobytes; anything far larger is not one.
constexpr std::uintmax_t MaxInputBytes = 64u << 20;

// Reads a whole regular file. Directories, devices and pipes are refused: a device such as
// /dev/zero would never end.
bool ReadInputFile(const std::string& path, std::vector<std::uint8_t>& data, std::string& reason);

// Loads an archive or raw YM file held in memory; on refusal reason is the engine's short reason.
// Register data that end early are completed as "no change" unless strict is set.
bool LoadInto(CYmEngine& engine, const std::string& path, const std::vector<std::uint8_t>& data, std::string& reason,
              bool strict = false);

// What the user should know about a song that loaded, or an empty string.
std::string LoadWarning(const CYmEngine& engine);

// The clock and frame rate a song plays at: the user's, else the file's stated one when it is
// usable, else 2 MHz and 50 Hz.
std::int32_t EffectiveClock(const CYmEngine& engine, const Options& opts);
std::uint32_t EffectiveFrameRateMilli(const CYmEngine& engine, const Options& opts);

// The part of a song that is output, in samples per channel from the song's start: from Start to
// End, the last Fade samples of it fading out. Without an End the song plays to its own end,
// about Length samples. Set into the engine by ApplyOptions.
struct OutputSpan {
    std::uint32_t Rate = DefaultSampleRate;  // samples per second the positions count in
    std::uint64_t Start = 0;
    std::optional<std::uint64_t> End;
    std::uint64_t Fade = 0;
    std::uint64_t Length = 0;  // End, or the song's own length
};
OutputSpan PlanOutput(const CYmEngine& engine, const Options& opts);

// Applies every option to a loaded engine; returns the part of the song that is then output.
OutputSpan ApplyOptions(CYmEngine& engine, const Options& opts);

// Whether anything of the song is output; if not, why (--start at or past its end).
bool Playable(const OutputSpan& span, std::string& reason);

// The --info report of a loaded song (before ApplyOptions); the length is given at the frame
// rate the options select.
std::string DescribeSong(const CYmEngine& engine, const std::string& path, bool utf8, const Options& opts = {});

// The same as one JSON object, and the object of a file that was refused. The path is given as
// it is when it is UTF-8, else in its display form with the exact bytes in hex ("path_bytes").
std::string DescribeSongJson(const CYmEngine& engine, const std::string& path, const Options& opts = {});
std::string RefusalJson(const std::string& path, const std::string& reason);

// The most samples per channel a render of this span can give (never fewer than it gives), so a
// file can be made big enough before the render starts.
std::uint64_t RenderSamplesAtMost(const CYmEngine& engine, const OutputSpan& span);

enum class RenderEnd { SongEnded, LimitReached, Interrupted, WriteFailed };

// Receives each buffer's values as they come; returns false to abort (a write failed).
using SampleSink = std::function<bool(const void* values, std::size_t count)>;

// The engine's own render path: ResetChip, the samples before the span's start replayed
// silently, then the engine renders into a 65,280-byte buffer again and again, each buffer's
// values handed on as they come, until the song ends or the span does. stop, when set by a
// signal, ends the render early.
RenderEnd RenderSong(CYmEngine& engine, const OutputSpan& span, const SampleSink& sink,
                     const std::atomic<bool>* stop = nullptr);

}  // namespace ymplay
