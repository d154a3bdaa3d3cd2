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

// Applies every option to a loaded engine.
void ApplyOptions(CYmEngine& engine, const Options& opts);

// The --info report of a loaded song (before ApplyOptions); the length is given at the frame
// rate the options select.
std::string DescribeSong(const CYmEngine& engine, const std::string& path, bool utf8, const Options& opts = {});

// Song length in seconds at the engine's frame rate, or the limit when one is given.
double PlaySeconds(const CYmEngine& engine, const Options& opts);

enum class RenderEnd { SongEnded, LimitReached, Interrupted, WriteFailed };

// Receives each buffer's values as they come; returns false to abort (a write failed).
using SampleSink = std::function<bool(const void* values, std::size_t count)>;

// The engine's own render path: ResetChip, then the engine renders into a 65,280-byte buffer
// again and again, each buffer's values handed on as they come, until the song ends or
// samplesPerChannel have been produced. stop, when set by a signal, ends the render early.
RenderEnd RenderSong(CYmEngine& engine, std::optional<std::uint64_t> samplesPerChannel, const SampleSink& sink,
                     const std::atomic<bool>* stop = nullptr);

}  // namespace ymplay
