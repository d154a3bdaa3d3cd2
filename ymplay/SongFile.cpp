#include "ymplay/SongFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "ymplay/Text.h"

namespace ymplay {
namespace {

constexpr std::int32_t DefaultClock = 2000000;
constexpr std::uint32_t DefaultFrameRateMilli = 50000;

bool UsableClock(std::int32_t hz) { return hz >= 1000000 && hz <= 3000000; }
bool UsableFrameRate(std::int32_t milli) { return milli >= 10000 && milli <= 1000000; }

std::string FormatHz(std::uint32_t milli) {
    char text[32];
    if (milli % 1000 == 0)
        std::snprintf(text, sizeof text, "%u Hz", milli / 1000);
    else
        std::snprintf(text, sizeof text, "%.3f Hz", milli / 1000.0);
    return text;
}

std::string FormatDuration(double seconds) {
    auto centis = static_cast<std::uint64_t>(std::llround(seconds * 100.0));
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", static_cast<unsigned long long>(centis / 6000),
                  static_cast<unsigned long long>(centis / 100 % 60), static_cast<unsigned long long>(centis % 100));
    return text;
}

}  // namespace

bool ReadInputFile(const std::string& path, std::vector<std::uint8_t>& data, std::string& reason) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        reason = "no such file";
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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "cannot open the file (permission denied?)";
        return false;
    }
    // Read up to one byte past the limit so a file that grows while read is still caught.
    data.clear();
    char chunk[65536];
    while (in) {
        in.read(chunk, sizeof chunk);
        data.insert(data.end(), chunk, chunk + in.gcount());
        if (data.size() > MaxInputBytes) {
            reason = "file too large to be a YM song (over 64 MiB)";
            return false;
        }
    }
    if (in.bad()) {
        reason = "read error";
        return false;
    }
    if (data.empty()) {
        reason = "empty file";
        return false;
    }
    return true;
}

bool LoadInto(CYmEngine& engine, const std::string& path, const std::vector<std::uint8_t>& data, std::string& reason,
              bool strict) {
    std::string name = std::filesystem::path(path).filename().string();
    if (engine.LoadSongFromMemory(name, data.data(), data.size(), {.CompleteShortRegisterData = !strict})) {
        if (engine.FrameCount > 0) return true;
        reason = "the song has no frames";
        return false;
    }
    reason = engine.LoadError;
    if (reason.empty()) reason = "not a playable YM file";
    return false;
}

std::string LoadWarning(const CYmEngine& engine) {
    if (engine.RegisterBytesMissing == 0) return {};
    return "warning: the register data end " + std::to_string(engine.RegisterBytesMissing) +
           " bytes early; the missing bytes play as no change (--strict refuses such songs)";
}

std::int32_t EffectiveClock(const CYmEngine& engine, const Options& opts) {
    if (opts.Clock) return *opts.Clock;
    return UsableClock(engine.Song->MasterClock) ? engine.Song->MasterClock : DefaultClock;
}

std::uint32_t EffectiveFrameRateMilli(const CYmEngine& engine, const Options& opts) {
    if (opts.FrameRateMilli) return *opts.FrameRateMilli;
    std::int32_t stated = engine.Song->FrameRateMilli;
    return UsableFrameRate(stated) ? static_cast<std::uint32_t>(stated) : DefaultFrameRateMilli;
}

void ApplyOptions(CYmEngine& engine, const Options& opts) {
    engine.SetOutputFormat(static_cast<std::uint8_t>(opts.Bits), opts.Channels);
    engine.SetChipClock(EffectiveClock(engine, opts));
    engine.SetFrameRate(EffectiveFrameRateMilli(engine, opts));
    engine.SetChipTimeBase(opts.TickTimeBase);
    engine.SetStereoLayout(static_cast<std::uint8_t>(opts.Layout));
    engine.SetVolume(static_cast<std::uint8_t>(opts.Volume));
    engine.SetLoop(opts.Loop);
    // The sequencer's own end test then stops the song right after frame N.
    if (opts.FrameLimit) engine.LimitFrames(*opts.FrameLimit);
}

std::string DescribeSong(const CYmEngine& engine, const std::string& path, bool utf8, const Options& opts) {
    const CYmSong& song = *engine.Song;
    std::ostringstream out;
    auto line = [&](const char* label, const std::string& value) {
        out << "  " << label << std::string(12 - std::char_traits<char>::length(label), ' ') << value << '\n';
    };

    out << ReadableText(path, utf8) << '\n';
    const bool effects = engine.Kind() == YmSongKind::Ym5 || engine.Kind() == YmSongKind::Ym6;
    std::string format = engine.Magic();
    if (effects) format += engine.FramesInterleaved() ? ", frames interleaved" : ", frames not interleaved";
    line("Format:", format);

    std::uint32_t rate = EffectiveFrameRateMilli(engine, opts);
    line("Frames:", std::to_string(engine.FrameCount) + " (" + FormatDuration(engine.FrameCount * 1000.0 / rate) +
                        " at " + FormatHz(rate) + ")");
    line("Loop frame:", engine.Kind() == YmSongKind::Plain ? "none stored (0)" : std::to_string(engine.LoopFrame));

    if (!effects) {
        line("Clock:", "not stated (plays at " + std::to_string(DefaultClock) + " Hz)");
        line("Frame rate:", "not stated (plays at " + FormatHz(DefaultFrameRateMilli) + ")");
    } else {
        std::string clock = std::to_string(song.MasterClock) + " Hz stated";
        if (!UsableClock(song.MasterClock))
            clock += ", outside 1000000..3000000 (plays at " + std::to_string(DefaultClock) + " Hz)";
        line("Clock:", clock);
        std::string frameRate = FormatHz(static_cast<std::uint32_t>(song.FrameRateMilli)) + " stated";
        if (!UsableFrameRate(song.FrameRateMilli))
            frameRate += ", outside 10..1000 Hz (plays at " + FormatHz(DefaultFrameRateMilli) + ")";
        line("Frame rate:", frameRate);
    }

    if (effects) {
        const EffectUse use = engine.ScanEffects();
        static const char* const names[4] = {"SID", "DigiDrum", "Sinus-SID", "Sync-Buzzer"};
        std::string effects, stopped;
        for (int kind = 0; kind < 4; ++kind) {
            if (use.Running[kind])
                effects.append(effects.empty() ? "" : ", ").append(names[kind]);
            else if (use.Stopped[kind])
                stopped.append(stopped.empty() ? "" : ", ").append(names[kind]);
        }
        if (!stopped.empty())
            effects.append(effects.empty() ? "none running (" : " (also ")
                .append("named with a stopped timer, so silent: ")
                .append(stopped)
                .append(")");
        if (effects.empty()) effects = "none";
        if (use.MissingDrum) effects.append(" (some frames start DigiDrums the file does not have; they stay silent)");
        line("Effects:", effects);

        std::string drums = std::to_string(engine.DigiDrums.size());
        if (!engine.DigiDrums.empty()) {
            drums += " (sample counts";
            for (const DigiDrum& d : engine.DigiDrums) drums.append(" ").append(std::to_string(d.Size));
            drums += ")";
        }
        line("DigiDrums:", drums);
    } else {
        line("Effects:", "none (format has no effects)");
        line("DigiDrums:", "0");
    }

    line("Title:", ReadableText(song.Title, utf8));
    line("Author:", ReadableText(song.Author, utf8));
    line("Comment:", ReadableText(song.Comment, utf8));
    return out.str();
}

double PlaySeconds(const CYmEngine& engine, const Options& opts) {
    double songSeconds = engine.FramesTotal * 1000.0 / engine.FrameRate;
    if (opts.SampleLimit) {
        double limit = static_cast<double>(*opts.SampleLimit) / OutputRate;
        return opts.Loop ? limit : std::min(limit, songSeconds);
    }
    return songSeconds;
}

RenderEnd RenderSong(CYmEngine& engine, std::optional<std::uint64_t> samplesPerChannel, const SampleSink& sink,
                     const std::atomic<bool>* stop) {
    if (!engine.Loaded) return RenderEnd::SongEnded;
    const std::uint64_t channels = engine.Channels == 1 ? 1 : 2;
    const std::uint64_t valueBytes = engine.BitsPerSample / 8u;
    const std::optional<std::uint64_t> limit =
        samplesPerChannel ? std::optional<std::uint64_t>(*samplesPerChannel * channels) : std::nullopt;
    std::uint64_t written = 0;
    std::vector<std::uint8_t> buffer(CYmEngine::BufferBytes);

    engine.ResetChip();
    for (;;) {
        if (stop && *stop) return RenderEnd::Interrupted;
        const std::uint64_t filled = engine.RenderInto(buffer) / valueBytes;
        std::uint64_t take = limit ? std::min(filled, *limit - written) : filled;
        if (take > 0 && !sink(buffer.data(), static_cast<std::size_t>(take))) return RenderEnd::WriteFailed;
        written += take;
        if (limit && written == *limit) return RenderEnd::LimitReached;
        // A fill that gives nothing without ending the song would repeat forever: stop there too.
        if (engine.SongEnded || filled == 0) return RenderEnd::SongEnded;
    }
}

}  // namespace ymplay
