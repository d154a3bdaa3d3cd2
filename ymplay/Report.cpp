#include "ymplay/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ymplay/SongFile.h"
#include "ymplay/Text.h"

namespace ymplay {
namespace {

using Json = nlohmann::ordered_json;

// The effects by the index EffectUse counts them at.
constexpr const char* EffectNames[4] = {"SID", "DigiDrum", "Sinus-SID", "Sync-Buzzer"};

constexpr const char* MissingDrumText = "some frames start DigiDrums the file does not have; they stay silent";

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

std::string JoinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined.append(joined.empty() ? "" : ", ").append(name);
    return joined;
}

std::string EffectsLine(const SongReport& report) {
    std::string effects = JoinNames(report.Running), stopped;
    for (const std::string& name : report.Stopped)
        if (std::find(report.Running.begin(), report.Running.end(), name) == report.Running.end())
            stopped.append(stopped.empty() ? "" : ", ").append(name);
    if (!stopped.empty())
        effects.append(effects.empty() ? "none running (" : " (also ")
            .append("named with a stopped timer, so silent: ")
            .append(stopped)
            .append(")");
    if (effects.empty()) effects = "none";
    if (report.Facts.Effects.MissingDrum) effects.append(" (").append(MissingDrumText).append(")");
    return effects;
}

// A rate in Hz as a JSON number: whole when it is, else with its thousandths.
Json HzNumber(std::uint32_t milli) {
    if (milli % 1000 == 0) return milli / 1000;
    return milli / 1000.0;
}

void AddPath(Json& object, const std::string& path) {
    if (IsValidUtf8(path)) {
        object["path"] = path;
        return;
    }
    std::string hex;
    for (unsigned char b : path) {
        const char digits[] = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    object["path"] = DisplayName(path);
    object["path_bytes"] = hex;
}

Json SongJson(const SongReport& report) {
    const SongFacts& facts = report.Facts;
    Json object;
    AddPath(object, report.Path);
    if (!report.Refusal.empty()) {
        object["refused"] = report.Refusal;
        return object;
    }
    const std::uint32_t rate = facts.FrameRateMilli;
    object["format"] = facts.Magic;
    object["interleaved"] = facts.Interleaved ? Json(*facts.Interleaved) : Json(nullptr);
    object["frames"] = facts.Frames;
    object["duration_seconds"] = std::round(facts.Frames * 1000.0 / rate * 1000.0) / 1000.0;
    object["loop_frame"] = facts.LoopFrame ? Json(*facts.LoopFrame) : Json(nullptr);
    object["clock"] = {{"stated", facts.StatedClock ? Json(*facts.StatedClock) : Json(nullptr)},
                       {"effective", facts.Clock}};
    object["rate"] = {
        {"stated", facts.StatedFrameRateMilli
                       ? HzNumber(static_cast<std::uint32_t>(std::max(*facts.StatedFrameRateMilli, 0)))
                       : Json(nullptr)},
        {"effective", HzNumber(rate)}};
    object["effects"] = {{"running", report.Running},
                         {"stopped_timer", report.Stopped},
                         {"missing_drums", facts.Effects.MissingDrum}};
    object["digidrums"] = facts.DigiDrumSizes;
    object["title"] = ReadableText(facts.Title);
    object["author"] = ReadableText(facts.Author);
    object["comment"] = ReadableText(facts.Comment);
    object["warnings"] = report.Warnings;
    return object;
}

// The serializer escapes C0 controls only; DEL, the C1 controls and the two Unicode line
// separators are escaped here too, so no part of the document can drive a terminal. Outside
// strings a document is ASCII, so every such character found is inside one.
std::string EscapeTerminalControls(const std::string& document) {
    std::string out;
    out.reserve(document.size());
    auto escape = [&](unsigned code) {
        char text[8];
        std::snprintf(text, sizeof text, "\\u%04x", code);
        out += text;
    };
    for (std::size_t i = 0; i < document.size(); ++i) {
        const auto b = static_cast<unsigned char>(document[i]);
        const auto next = [&](std::size_t k) {
            return i + k < document.size() ? static_cast<unsigned char>(document[i + k]) : 0u;
        };
        if (b == 0x7F) {
            escape(b);
        } else if (b == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
            escape(next(1));
            i += 1;
        } else if (b == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
            escape(0x2000 | (next(2) - 0x80));
            i += 2;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

}  // namespace

SongReport MakeReport(const std::string& path, const SongFacts& facts, const Options& opts) {
    SongReport report;
    report.Path = path;
    report.Facts = facts;
    report.ClockFromOption = opts.Clock.has_value();
    report.RateFromOption = opts.FrameRateMilli.has_value();
    for (int kind = 0; kind < 4; ++kind) {
        if (facts.Effects.Running[kind]) report.Running.push_back(EffectNames[kind]);
        if (facts.Effects.Stopped[kind]) report.Stopped.push_back(EffectNames[kind]);
    }
    report.Warnings = LoadWarnings(facts);
    if (facts.Effects.MissingDrum) report.Warnings.push_back(MissingDrumText);
    return report;
}

SongReport RefusalReport(const std::string& path, const std::string& reason) {
    SongReport report;
    report.Path = path;
    report.Refusal = reason;
    return report;
}

std::string ReportText(const SongReport& report, bool utf8) {
    const SongFacts& facts = report.Facts;
    std::ostringstream out;
    auto line = [&](const char* label, const std::string& value) {
        out << "  " << label << std::string(12 - std::char_traits<char>::length(label), ' ') << value << '\n';
    };

    out << DisplayName(report.Path, utf8) << '\n';
    const bool effects = facts.HasEffects();
    std::string format = facts.Magic;
    if (effects) format += facts.Interleaved.value_or(false) ? ", frames interleaved" : ", frames not interleaved";
    line("Format:", format);

    const std::uint32_t rate = facts.FrameRateMilli;
    line("Frames:", std::to_string(facts.Frames) + " (" + FormatDuration(facts.Frames * 1000.0 / rate) + " at " +
                        FormatHz(rate) + ")");
    line("Loop frame:", facts.LoopFrame ? std::to_string(*facts.LoopFrame) : "none stored (0)");

    // The values in effect are shown beside the stated ones whenever they differ.
    const std::string clockHz = std::to_string(facts.Clock) + " Hz";
    const std::string rateHz = FormatHz(rate);
    if (!effects) {
        line("Clock:", "not stated (plays at " + clockHz + (report.ClockFromOption ? ", from --clock)" : ")"));
        line("Frame rate:", "not stated (plays at " + rateHz + (report.RateFromOption ? ", from --rate)" : ")"));
        line("Effects:", "none (format has no effects)");
        line("DigiDrums:", "0");
    } else {
        const std::int32_t statedClock = facts.StatedClock.value_or(0);
        const std::int32_t statedRate = facts.StatedFrameRateMilli.value_or(0);
        std::string clock = std::to_string(statedClock) + " Hz stated";
        if (report.ClockFromOption)
            clock += " (plays at " + clockHz + ", from --clock)";
        else if (!UsableClock(statedClock))
            clock += ", outside 1000000..3000000 (plays at " + clockHz + ")";
        line("Clock:", clock);
        std::string frameRate = FormatHz(static_cast<std::uint32_t>(statedRate)) + " stated";
        if (report.RateFromOption)
            frameRate += " (plays at " + rateHz + ", from --rate)";
        else if (!UsableFrameRate(statedRate))
            frameRate += ", outside 10..1000 Hz (plays at " + rateHz + ")";
        line("Frame rate:", frameRate);
        line("Effects:", EffectsLine(report));

        std::string drums = std::to_string(facts.DigiDrumSizes.size());
        if (!facts.DigiDrumSizes.empty()) {
            drums += " (sample counts";
            for (std::int32_t size : facts.DigiDrumSizes) drums.append(" ").append(std::to_string(size));
            drums += ")";
        }
        line("DigiDrums:", drums);
    }

    line("Title:", ReadableText(facts.Title, utf8));
    line("Author:", ReadableText(facts.Author, utf8));
    line("Comment:", ReadableText(facts.Comment, utf8));
    return out.str();
}

std::string ReportJson(const std::vector<SongReport>& reports) {
    Json files = Json::array();
    for (const SongReport& report : reports) files.push_back(SongJson(report));
    const Json document = {{"files", files}};
    return EscapeTerminalControls(document.dump(2, ' ', false, Json::error_handler_t::replace)) + "\n";
}

int DescribeAll(const std::vector<SongInput>& songs, const Options& opts, Reporter& reporter,
                const std::atomic<bool>& stop) {
    int status = 0;
    std::vector<SongReport> reports;  // --json: printed together at the end
    for (const SongInput& input : songs) {
        if (stop) break;
        const PreparedSong song = PrepareSong(input.Path, opts, Purpose::Describe);
        if (song.Refused()) {
            reporter.Refused(song.Path, song.Refusal);
            if (opts.Json) reports.push_back(RefusalReport(song.Path, song.Refusal));
            status = 1;
            continue;
        }
        SongReport report = MakeReport(song.Path, song.Facts, opts);
        if (opts.Json) {
            reports.push_back(std::move(report));
            continue;
        }
        for (const std::string& warning : song.Warnings) reporter.Warning(song.Path, warning);
        reporter.Result(ReportText(report, reporter.Utf8()));
    }
    if (opts.Json) reporter.Result(ReportJson(reports));
    return status;
}

}  // namespace ymplay
