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
std::string LoadWarning(const SongFacts& facts);

// The part of a song that is output, as the engine plans it.
using OutputSpan = RenderPlan;

// Applies every option to a loaded engine; returns the part of the song that is then output.
OutputSpan ApplyOptions(CYmEngine& engine, const Options& opts);

// Whether anything of the song is output; if not, why (--start at or past its end).
bool Playable(const OutputSpan& span, std::string& reason);

// The --info report of a loaded song; the clock and frame rate are those in effect when the
// facts were taken, and the options tell which of them the user chose.
std::string DescribeSong(const SongFacts& facts, const std::string& path, bool utf8, const Options& opts = {});

// The same as one JSON object, and the object of a file that was refused. The path is given as
// it is when it is UTF-8, else in its display form with the exact bytes in hex ("path_bytes").
std::string DescribeSongJson(const SongFacts& facts, const std::string& path);
std::string RefusalJson(const std::string& path, const std::string& reason);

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
