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
        if (engine.Facts().Frames > 0) return true;
        reason = "the song has no frames";
        return false;
    }
    reason = engine.LoadFailure();
    if (reason.empty()) reason = "not a playable YM file";
    return false;
}

std::string LoadWarning(const SongFacts& facts) {
    if (facts.RegisterBytesMissing == 0) return {};
    return "warning: the register data end " + std::to_string(facts.RegisterBytesMissing) +
           " bytes early; the missing bytes play as no change (--strict refuses such songs)";
}

OutputSpan ApplyOptions(CYmEngine& engine, const Options& opts) {
    engine.SetRenderMode(opts.Exact ? RenderMode::Exact : RenderMode::BandLimited);
    engine.SetBandLimitedRate(opts.SampleRate);
    engine.SetOutputFormat(static_cast<std::uint8_t>(opts.Bits), opts.Channels);
    engine.UseSongTiming(opts.Clock, opts.FrameRateMilli);
    engine.SetChipTimeBase(opts.TickTimeBase);
    engine.SetStereoLayout(static_cast<std::uint8_t>(opts.Layout));
    engine.SetVolume(static_cast<std::uint8_t>(opts.Volume));
    return engine.ApplyRender({.Start = opts.StartSample,
                               .Samples = opts.SampleLimit,
                               .Frames = opts.FrameLimit,
                               .Loop = opts.Loop,
                               .Loops = opts.Loops,
                               .Fade = opts.FadeSamples});
}

bool Playable(const OutputSpan& span, std::string& reason) {
    if (span.Start < span.Length) return true;
    reason = "--start " + FormatDuration(span.Start / double(span.Rate)) + " is at or past the end of the song (" +
             FormatDuration(span.Length / double(span.Rate)) + ")";
    return false;
}

std::string DescribeSong(const SongFacts& facts, const std::string& path, bool utf8, const Options& opts) {
    std::ostringstream out;
    auto line = [&](const char* label, const std::string& value) {
        out << "  " << label << std::string(12 - std::char_traits<char>::length(label), ' ') << value << '\n';
    };

    out << DisplayName(path, utf8) << '\n';
    const bool effects = facts.HasEffects();
    std::string format = facts.Magic;
    if (effects) format += facts.Interleaved.value_or(false) ? ", frames interleaved" : ", frames not interleaved";
    line("Format:", format);

    std::uint32_t rate = facts.FrameRateMilli;
    line("Frames:", std::to_string(facts.Frames) + " (" + FormatDuration(facts.Frames * 1000.0 / rate) + " at " +
                        FormatHz(rate) + ")");
    line("Loop frame:", facts.LoopFrame ? std::to_string(*facts.LoopFrame) : "none stored (0)");

    // The values in effect are shown beside the stated ones whenever they differ.
    const std::string clockHz = std::to_string(facts.Clock) + " Hz";
    const std::string rateHz = FormatHz(rate);
    if (!effects) {
        line("Clock:", "not stated (plays at " + clockHz + (opts.Clock ? ", from --clock)" : ")"));
        line("Frame rate:", "not stated (plays at " + rateHz + (opts.FrameRateMilli ? ", from --rate)" : ")"));
    } else {
        const std::int32_t statedClock = facts.StatedClock.value_or(0);
        const std::int32_t statedRate = facts.StatedFrameRateMilli.value_or(0);
        std::string clock = std::to_string(statedClock) + " Hz stated";
        if (opts.Clock)
            clock += " (plays at " + clockHz + ", from --clock)";
        else if (!UsableClock(statedClock))
            clock += ", outside 1000000..3000000 (plays at " + clockHz + ")";
        line("Clock:", clock);
        std::string frameRate = FormatHz(static_cast<std::uint32_t>(statedRate)) + " stated";
        if (opts.FrameRateMilli)
            frameRate += " (plays at " + rateHz + ", from --rate)";
        else if (!UsableFrameRate(statedRate))
            frameRate += ", outside 10..1000 Hz (plays at " + rateHz + ")";
        line("Frame rate:", frameRate);
    }

    if (effects) {
        const EffectUse& use = facts.Effects;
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

        std::string drums = std::to_string(facts.DigiDrumSizes.size());
        if (!facts.DigiDrumSizes.empty()) {
            drums += " (sample counts";
            for (std::int32_t size : facts.DigiDrumSizes) drums.append(" ").append(std::to_string(size));
            drums += ")";
        }
        line("DigiDrums:", drums);
    } else {
        line("Effects:", "none (format has no effects)");
        line("DigiDrums:", "0");
    }

    line("Title:", ReadableText(facts.Title, utf8));
    line("Author:", ReadableText(facts.Author, utf8));
    line("Comment:", ReadableText(facts.Comment, utf8));
    return out.str();
}

std::string DescribeSongJson(const SongFacts& facts, const std::string& path) {
    const std::uint32_t rate = facts.FrameRateMilli;
    std::ostringstream out;
    out << "{" << JsonPathFields(path);
    out << ", \"format\": " << JsonString(facts.Magic);
    out << ", \"interleaved\": " << (facts.Interleaved ? (*facts.Interleaved ? "true" : "false") : "null");
    out << ", \"frames\": " << facts.Frames;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", facts.Frames * 1000.0 / rate);
    out << ", \"duration_seconds\": " << seconds;
    out << ", \"loop_frame\": " << (facts.LoopFrame ? std::to_string(*facts.LoopFrame) : "null");
    auto hz = [](std::uint32_t milli) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", milli / 1000.0);
        std::string value = text;
        value.erase(value.find_last_not_of('0') + 1);
        if (value.back() == '.') value.pop_back();
        return value;
    };
    out << ", \"clock\": {\"stated\": " << (facts.StatedClock ? std::to_string(*facts.StatedClock) : "null")
        << ", \"effective\": " << facts.Clock << "}";
    out << ", \"rate\": {\"stated\": "
        << (facts.StatedFrameRateMilli ? hz(static_cast<std::uint32_t>(std::max(*facts.StatedFrameRateMilli, 0)))
                                       : "null")
        << ", \"effective\": " << hz(rate) << "}";
    static const char* const names[4] = {"SID", "DigiDrum", "Sinus-SID", "Sync-Buzzer"};
    const EffectUse& use = facts.Effects;
    std::string running, stopped;
    for (int kind = 0; kind < 4; ++kind) {
        if (use.Running[kind]) running.append(running.empty() ? "" : ", ").append(JsonString(names[kind]));
        if (use.Stopped[kind]) stopped.append(stopped.empty() ? "" : ", ").append(JsonString(names[kind]));
    }
    out << ", \"effects\": {\"running\": [" << running << "], \"stopped_timer\": [" << stopped
        << "], \"missing_drums\": " << (use.MissingDrum ? "true" : "false") << "}";
    out << ", \"digidrums\": [";
    for (std::size_t i = 0; i < facts.DigiDrumSizes.size(); ++i) out << (i ? ", " : "") << facts.DigiDrumSizes[i];
    out << "]";
    out << ", \"title\": " << JsonString(ReadableText(facts.Title));
    out << ", \"author\": " << JsonString(ReadableText(facts.Author));
    out << ", \"comment\": " << JsonString(ReadableText(facts.Comment)) << "}";
    return out.str();
}

std::string RefusalJson(const std::string& path, const std::string& reason) {
    std::string object = "{";
    object.append(JsonPathFields(path)).append(", \"refused\": ").append(JsonString(reason)).append("}");
    return object;
}

RenderEnd RenderSong(CYmEngine& engine, const OutputSpan& span, const SampleSink& sink, const std::atomic<bool>* stop) {
    if (!engine.IsLoaded()) return RenderEnd::SongEnded;
    const std::uint64_t valueBytes = engine.OutputBits() / 8u;
    const std::uint64_t sampleBytes = valueBytes * (engine.OutputChannels() == 1 ? 1u : 2u);
    std::vector<std::uint8_t> buffer(CYmEngine::BufferBytes);

    engine.ResetChip();
    engine.SkipSamples(span.Start);
    std::uint64_t position = span.Start;
    for (;;) {
        if (stop && *stop) return RenderEnd::Interrupted;
        const std::size_t bytes = engine.RenderInto(buffer);
        if (bytes > 0 && !sink(buffer.data(), bytes / valueBytes)) return RenderEnd::WriteFailed;
        position += bytes / sampleBytes;
        if (span.End && position == *span.End) return RenderEnd::LimitReached;
        // A fill that gives nothing without ending the song would repeat forever: stop there too.
        if (engine.HasEnded() || bytes == 0) return RenderEnd::SongEnded;
    }
}

}  // namespace ymplay
