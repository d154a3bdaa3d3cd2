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

// The name as it is when it is UTF-8; otherwise its display form, with the exact bytes in hex.
std::string JsonPathFields(const std::string& path) {
    if (IsValidUtf8(path)) return "\"path\": " + JsonString(path);
    std::string hex;
    for (unsigned char b : path) {
        const char digits[] = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return "\"path\": " + JsonString(DisplayName(path)) + ", \"path_bytes\": \"" + hex + "\"";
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

OutputSpan ApplyOptions(CYmEngine& engine, const Options& opts) {
    engine.SetRenderMode(opts.Exact ? RenderMode::Exact : RenderMode::BandLimited);
    engine.SetBandLimitedRate(opts.SampleRate);
    engine.SetOutputFormat(static_cast<std::uint8_t>(opts.Bits), opts.Channels);
    engine.SetChipClock(EffectiveClock(engine, opts));
    engine.SetFrameRate(EffectiveFrameRateMilli(engine, opts));
    engine.SetChipTimeBase(opts.TickTimeBase);
    engine.SetStereoLayout(static_cast<std::uint8_t>(opts.Layout));
    engine.SetVolume(static_cast<std::uint8_t>(opts.Volume));
    // With --loops the song loops on and the output ends after the last loop.
    engine.SetLoop(opts.Loop || opts.Loops);
    // The sequencer's own end test then stops the song right after frame N.
    if (opts.FrameLimit) engine.LimitFrames(*opts.FrameLimit);
    const OutputSpan span = PlanOutput(engine, opts);
    engine.SetOutputEnd(span.End, span.Fade);
    return span;
}

bool Playable(const OutputSpan& span, std::string& reason) {
    if (span.Start < span.Length) return true;
    reason = "--start " + FormatDuration(span.Start / double(span.Rate)) + " is at or past the end of the song (" +
             FormatDuration(span.Length / double(span.Rate)) + ")";
    return false;
}

OutputSpan PlanOutput(const CYmEngine& engine, const Options& opts) {
    // Samples per channel of a number of frames at the engine's frame rate (in millihertz).
    auto samplesOf = [&](std::uint64_t frames) {
        return static_cast<std::uint64_t>(std::llround(frames * 1000.0 * opts.SampleRate / engine.FrameRate));
    };
    OutputSpan span;
    span.Rate = opts.SampleRate;
    span.Start = opts.StartSample;
    std::optional<std::uint64_t> end;
    if (opts.Loops) {
        const std::uint64_t loopStart = engine.LoopTarget();
        end = samplesOf(loopStart + *opts.Loops * (engine.FrameCount - loopStart));
    }
    if (opts.SampleLimit) {
        const std::uint64_t limit = span.Start + *opts.SampleLimit;
        if (!end || limit < *end) end = limit;
    }
    const bool looping = opts.Loop || opts.Loops;
    const std::uint64_t ownLength = samplesOf(engine.FramesTotal);
    // A song that ends by itself before the limit is not cut short.
    if (end && (looping || *end < ownLength)) span.End = end;
    span.Length = span.End ? *span.End : ownLength;
    if (span.End) {
        const auto samples = [&](double seconds) { return static_cast<std::uint64_t>(seconds * opts.SampleRate); };
        std::uint64_t fade = opts.FadeSamples.value_or(looping ? samples(DefaultFadeSeconds) : 0);
        // Band-limited output is never cut with a click: it fades out over a short ramp at least.
        if (!opts.Exact) fade = std::max(fade, samples(EndRampSeconds));
        span.Fade = std::min(fade, span.Length - std::min(span.Start, span.Length));
    }
    return span;
}

std::string DescribeSong(const CYmEngine& engine, const std::string& path, bool utf8, const Options& opts) {
    const CYmSong& song = *engine.Song;
    std::ostringstream out;
    auto line = [&](const char* label, const std::string& value) {
        out << "  " << label << std::string(12 - std::char_traits<char>::length(label), ' ') << value << '\n';
    };

    out << DisplayName(path, utf8) << '\n';
    const bool effects = engine.Kind() == YmSongKind::Ym5 || engine.Kind() == YmSongKind::Ym6;
    std::string format = engine.Magic();
    if (effects) format += engine.FramesInterleaved() ? ", frames interleaved" : ", frames not interleaved";
    line("Format:", format);

    std::uint32_t rate = EffectiveFrameRateMilli(engine, opts);
    line("Frames:", std::to_string(engine.FrameCount) + " (" + FormatDuration(engine.FrameCount * 1000.0 / rate) +
                        " at " + FormatHz(rate) + ")");
    line("Loop frame:", engine.Kind() == YmSongKind::Plain ? "none stored (0)" : std::to_string(engine.LoopFrame));

    // The values in effect are shown beside the stated ones whenever they differ.
    const std::string clockHz = std::to_string(EffectiveClock(engine, opts)) + " Hz";
    const std::string rateHz = FormatHz(rate);
    if (!effects) {
        line("Clock:", "not stated (plays at " + clockHz + (opts.Clock ? ", from --clock)" : ")"));
        line("Frame rate:", "not stated (plays at " + rateHz + (opts.FrameRateMilli ? ", from --rate)" : ")"));
    } else {
        std::string clock = std::to_string(song.MasterClock) + " Hz stated";
        if (opts.Clock)
            clock += " (plays at " + clockHz + ", from --clock)";
        else if (!UsableClock(song.MasterClock))
            clock += ", outside 1000000..3000000 (plays at " + clockHz + ")";
        line("Clock:", clock);
        std::string frameRate = FormatHz(static_cast<std::uint32_t>(song.FrameRateMilli)) + " stated";
        if (opts.FrameRateMilli)
            frameRate += " (plays at " + rateHz + ", from --rate)";
        else if (!UsableFrameRate(song.FrameRateMilli))
            frameRate += ", outside 10..1000 Hz (plays at " + rateHz + ")";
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

std::string DescribeSongJson(const CYmEngine& engine, const std::string& path, const Options& opts) {
    const CYmSong& song = *engine.Song;
    const bool effects = engine.Kind() == YmSongKind::Ym5 || engine.Kind() == YmSongKind::Ym6;
    const std::uint32_t rate = EffectiveFrameRateMilli(engine, opts);
    std::ostringstream out;
    out << "{" << JsonPathFields(path);
    out << ", \"format\": " << JsonString(engine.Magic());
    out << ", \"interleaved\": " << (effects ? (engine.FramesInterleaved() ? "true" : "false") : "null");
    out << ", \"frames\": " << engine.FrameCount;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", engine.FrameCount * 1000.0 / rate);
    out << ", \"duration_seconds\": " << seconds;
    out << ", \"loop_frame\": " << (engine.Kind() == YmSongKind::Plain ? "null" : std::to_string(engine.LoopFrame));
    auto hz = [](std::uint32_t milli) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", milli / 1000.0);
        std::string value = text;
        value.erase(value.find_last_not_of('0') + 1);
        if (value.back() == '.') value.pop_back();
        return value;
    };
    out << ", \"clock\": {\"stated\": " << (effects ? std::to_string(song.MasterClock) : "null")
        << ", \"effective\": " << EffectiveClock(engine, opts) << "}";
    out << ", \"rate\": {\"stated\": "
        << (effects ? hz(static_cast<std::uint32_t>(std::max(song.FrameRateMilli, 0))) : "null")
        << ", \"effective\": " << hz(rate) << "}";
    static const char* const names[4] = {"SID", "DigiDrum", "Sinus-SID", "Sync-Buzzer"};
    const EffectUse use = effects ? engine.ScanEffects() : EffectUse{};
    std::string running, stopped;
    for (int kind = 0; kind < 4; ++kind) {
        if (use.Running[kind]) running.append(running.empty() ? "" : ", ").append(JsonString(names[kind]));
        if (use.Stopped[kind]) stopped.append(stopped.empty() ? "" : ", ").append(JsonString(names[kind]));
    }
    out << ", \"effects\": {\"running\": [" << running << "], \"stopped_timer\": [" << stopped
        << "], \"missing_drums\": " << (use.MissingDrum ? "true" : "false") << "}";
    out << ", \"digidrums\": [";
    for (std::size_t i = 0; i < engine.DigiDrums.size(); ++i) out << (i ? ", " : "") << engine.DigiDrums[i].Size;
    out << "]";
    out << ", \"title\": " << JsonString(ReadableText(song.Title));
    out << ", \"author\": " << JsonString(ReadableText(song.Author));
    out << ", \"comment\": " << JsonString(ReadableText(song.Comment)) << "}";
    return out.str();
}

std::string RefusalJson(const std::string& path, const std::string& reason) {
    std::string object = "{";
    object.append(JsonPathFields(path)).append(", \"refused\": ").append(JsonString(reason)).append("}");
    return object;
}

std::uint64_t RenderSamplesAtMost(const CYmEngine& engine, const OutputSpan& span) {
    // A cut render ends exactly there.
    if (span.End) return *span.End - std::min(span.Start, *span.End);
    // A song that ends by itself gives each frame its share of the output rate, the odd sample of
    // a fraction included, and its last buffer may run on by a whole buffer before the end is seen.
    const std::uint64_t perFrame = std::uint64_t{span.Rate} * 1000 / std::max<std::uint32_t>(engine.FrameRate, 1) + 1;
    const std::uint64_t song = std::uint64_t{engine.FramesTotal} * perFrame + CYmEngine::BufferBytes;
    return song - std::min(span.Start, song);
}

RenderEnd RenderSong(CYmEngine& engine, const OutputSpan& span, const SampleSink& sink, const std::atomic<bool>* stop) {
    if (!engine.Loaded) return RenderEnd::SongEnded;
    const std::uint64_t sampleBytes = engine.BitsPerSample / 8u * (engine.Channels == 1 ? 1u : 2u);
    std::vector<std::uint8_t> buffer(CYmEngine::BufferBytes);

    engine.ResetChip();
    engine.SkipSamples(span.Start);
    std::uint64_t position = span.Start;
    for (;;) {
        if (stop && *stop) return RenderEnd::Interrupted;
        const std::size_t bytes = engine.RenderInto(buffer);
        if (bytes > 0 && !sink(buffer.data(), bytes / (engine.BitsPerSample / 8u))) return RenderEnd::WriteFailed;
        position += bytes / sampleBytes;
        if (span.End && position == *span.End) return RenderEnd::LimitReached;
        // A fill that gives nothing without ending the song would repeat forever: stop there too.
        if (engine.SongEnded || bytes == 0) return RenderEnd::SongEnded;
    }
}

}  // namespace ymplay
