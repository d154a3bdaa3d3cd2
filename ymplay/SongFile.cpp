/*
 * Takes a song from a path to a configured engine, or to a reason for refusing it. PrepareSong
 * drives the steps in order: ReadInputFile fills a byte buffer, LoadInto gives it to the engine,
 * and the options are then applied as the purpose requires. Each step that fails writes its reason
 * into Refusal and ends the preparation, leaving Engine null.
 */
#include "ymplay/SongFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "ymplay/Text.h"

namespace ymplay {

namespace {

// Reads everything from in, up to one byte past the limit so that a file that grows while it is
// read is still caught.
bool ReadAll(std::istream& in, std::vector<std::uint8_t>& data, std::string& reason) {
    data.clear();
    char chunk[65536];
    while (in) {
        in.read(chunk, sizeof chunk);
        // The last read usually comes up short and sets the fail state, yet its gcount bytes still
        // belong to the file, so they are appended before the loop tests the stream again.
        data.insert(data.end(), chunk, chunk + in.gcount());
        // Tested after each chunk, so memory stays bounded even if the input never ends. A file of
        // exactly MaxInputBytes passes.
        if (data.size() > MaxInputBytes) {
            reason = "file too large to be a YM song (over 64 MiB)";
            return false;
        }
    }
    // Reaching the end also sets the fail bit, so only the bad bit tells a real read error from a
    // normal finish.
    if (in.bad()) {
        reason = std::string("cannot read it: ") + std::strerror(errno ? errno : EIO);
        return false;
    }
    if (data.empty()) {
        reason = "empty file";
        return false;
    }
    return true;
}

// Standard input can be read once; a song from it is kept for every later use in the process.
bool ReadStandardInput(std::vector<std::uint8_t>& data, std::string& reason) {
    // The reason is kept along with the bytes, so a failed read is not tried again and later calls
    // are refused with the same words.
    static std::vector<std::uint8_t> kept;
    static std::string keptReason;
    static bool read = false;
    if (!read) {
        read = true;
        std::ifstream in("/dev/stdin", std::ios::binary);
        if (!in)
            keptReason = std::string("cannot read standard input: ") + std::strerror(errno);
        else
            ReadAll(in, kept, keptReason);
    }
    // Copied rather than moved, because kept must still hold the song for the next call.
    data = kept;
    reason = keptReason;
    return reason.empty();
}

}  // namespace

bool ReadInputFile(const std::string& path, std::vector<std::uint8_t>& data, std::string& reason) {
    namespace fs = std::filesystem;
    // Compared as text before the file system is asked, so a file really named - can be given as
    // ./- instead.
    if (path == StandardInputName) return ReadStandardInput(data, reason);
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        // Only a plain absence is worded here; other failures, such as a folder that may not be
        // searched, give the system's own message.
        reason = ec && ec != std::errc::no_such_file_or_directory ? ec.message() : "no such file";
        return false;
    }
    if (fs::is_directory(status)) {
        reason = "is a folder, not a file";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        reason = "not a regular file";
        return false;
    }
    // Cleared so that an old error is not reported for this open; if the open fails without
    // setting errno, EACCES stands in.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = std::string("cannot open it: ") + std::strerror(errno ? errno : EACCES);
        return false;
    }
    return ReadAll(in, data, reason);
}

bool LoadInto(CYmEngine& engine, const std::string& path, const std::vector<std::uint8_t>& data, std::string& reason,
              bool strict) {
    std::string name = std::filesystem::path(path).filename().string();
    // A successful load can still be refused below, so on false the caller must discard the
    // engine, even though it may hold a song.
    if (engine.LoadSongFromMemory(name, data.data(), data.size(), {.CompleteShortRegisterData = !strict})) {
        const SongFacts facts = engine.Facts();
        if (facts.Frames == 0) {
            reason = "the song has no frames";
            return false;
        }
        // Data cut off before any voice is given a level would play as silence from end to end.
        if (facts.RegisterBytesMissing > 0 && !facts.CanSound) {
            reason = "the register data end " + std::to_string(facts.RegisterBytesMissing) +
                     " bytes early, before any voice is given a level: nothing of the song can sound";
            return false;
        }
        return true;
    }
    reason = engine.LoadFailure();
    if (reason.empty()) reason = "not a playable YM file";
    return false;
}

std::vector<std::string> LoadWarnings(const SongFacts& facts) {
    std::vector<std::string> warnings = facts.LoadWarnings;
    if (facts.RegisterBytesMissing > 0)
        warnings.push_back("the register data end " + std::to_string(facts.RegisterBytesMissing) +
                           " bytes early; the missing bytes play as no change (--strict refuses such songs)");
    return warnings;
}

// The layout the options name, else the one the song states when it is one of the seven, else 1.
std::uint8_t LayoutOf(const Options& opts, const SongFacts& facts) {
    if (opts.Layout) return static_cast<std::uint8_t>(*opts.Layout);
    const std::uint8_t stated = facts.StatedLayout.value_or(1);
    // The top bit is masked for the range check only and stays in the result: with seven layouts,
    // a stated 130 is checked as 2 and returned as 130, while 9 falls back to 1.
    return (stated & 127) < RenderLimits::Layouts ? stated : 1;
}

// The casts to eight bits check nothing, so the options must already be in range. ChipTimeBase is
// false only when Exact is set without TickTimeBase.
RenderSettings RenderSettingsOf(const Options& opts, const SongFacts& facts) {
    return {.Mode = opts.Exact ? RenderMode::Exact : RenderMode::BandLimited,
            .SampleRate = opts.SampleRate,
            .Bits = static_cast<std::uint8_t>(opts.Bits),
            .Channels = static_cast<std::uint8_t>(opts.Channels),
            .Clock = opts.Clock,
            .FrameRateMilli = opts.FrameRateMilli,
            .ChipTimeBase = opts.TickTimeBase || !opts.Exact,  // the time base is chosen with --exact only
            .Layout = LayoutOf(opts, facts),
            .Width = static_cast<std::uint8_t>(opts.Width),
            .Volume = static_cast<std::uint8_t>(opts.Volume),
            .Voices = HeardVoices(opts),
            .Chip = opts.Chip,
            .Request = {.Start = opts.StartSample,
                        .Samples = opts.SampleLimit,
                        .Frames = opts.FrameLimit,
                        .Loop = opts.Loop,
                        .Loops = opts.Loops,
                        .Fade = opts.FadeSamples}};
}

OutputSpan ApplyOptions(CYmEngine& engine, const Options& opts) {
    return engine.Configure(RenderSettingsOf(opts, engine.Facts()));
}

std::string StartPastTheEnd(const OutputSpan& span) {
    // Start and Length count samples, and the double division keeps fractions of a second: a start
    // of 66150 at a rate of 44100 is 1.5 seconds, not 1.
    return "--start " + FormatDuration(span.Start / double(span.Rate)) + " is at or past the end of the song (" +
             FormatDuration(span.Length / double(span.Rate)) + ")";
}

PreparedSong PrepareSong(const std::string& path, const Options& opts, Purpose purpose) {
    PreparedSong song;
    song.Path = path;
    std::vector<std::uint8_t> data;
    auto engine = std::make_unique<CYmEngine>();
    // The order matters: loading is skipped when reading fails, so Refusal keeps the reason of the
    // first step that failed.
    if (!ReadInputFile(path, data, song.Refusal) || !LoadInto(*engine, path, data, song.Refusal, opts.Strict))
        return song;
    // A description gives the clock and frame rate the song would play at.
    if (purpose == Purpose::Describe) {
        // Everything but the timing and the chip keeps its default, since nothing is rendered for
        // a description.
        RenderSettings timing;
        timing.Clock = opts.Clock;
        timing.FrameRateMilli = opts.FrameRateMilli;
        timing.Chip = opts.Chip;
        engine->Configure(timing);
    }
    // Read after the timing is configured, so a description shows the values in effect. For output
    // the options are applied only afterwards, so these are the facts as loaded.
    song.Facts = engine->Facts();
    song.Warnings = LoadWarnings(song.Facts);
    if (purpose == Purpose::Output) {
        song.Span = ApplyOptions(*engine, opts);
        if (!song.Span.Playable()) {
            song.Refusal = StartPastTheEnd(song.Span);
            return song;
        }
    }
    // Handed over last, so a refusal above leaves Engine null; a song refused for its start still
    // carries its facts, warnings and span.
    song.Engine = std::move(engine);
    return song;
}

PreparedSong PrepareSong(const SongInput& input, const Options& opts, Purpose purpose) {
    PreparedSong song;
    if (input.Unreadable.empty()) {
        song = PrepareSong(input.Path, opts, purpose);
    } else {
        song.Path = input.Path;
        song.Refusal = input.Unreadable;
    }
    // Set after the branches because the assignment from the other overload replaces the whole
    // song; a refused song keeps its title too.
    song.ListTitle = input.Title;
    return song;
}

}  // namespace ymplay
