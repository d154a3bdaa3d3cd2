/*
 * Turns the facts of a loaded song, or the reason it was refused, into text for people, a JSON
 * document or an extended M3U playlist. DescribeAll drives it: each input is prepared, and
 * MakeReport or RefusalReport gathers the outcome in a SongReport. Plain text goes to the reporter
 * song by song, while JSON and M3U need the collected reports and are written once after the loop.
 * The small formatting helpers compare what the song states with what is in effect, using the
 * flags MakeReport sets for values that came from an option. A report with a non-empty Refusal
 * carries no facts, so code that accepts refused songs must test Refusal first.
 */
#include "ymplay/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ymplay/SongFile.h"
#include "ymplay/Text.h"

namespace ymplay {
namespace {

using Json = nlohmann::ordered_json;

// The effects by the index EffectUse counts them at.
constexpr const char* EffectNames[4] = {"SID", "DigiDrum", "Sinus-SID", "Sync-Buzzer"};

// Shared by EffectsText and MakeReport, so the text report and the JSON warnings word it alike.
constexpr const char* MissingDrumText = "some frames start DigiDrums the file does not have; they stay silent";

// Takes thousandths of a hertz: 50000 gives "50 Hz" and 50053 gives "50.053 Hz". Even the largest
// 32-bit value, "4294967.295 Hz", fits the buffer.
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

// The values in effect are shown beside the stated ones whenever they differ.
std::string ClockText(const SongReport& report) {
    const SongFacts& facts = report.Facts;
    const std::string clockHz = std::to_string(facts.Clock) + " Hz";
    if (!facts.StatedClock) return "not stated (plays at " + clockHz + (report.ClockFromOption ? ", from --clock)" : ")");
    // The return above has dealt with a missing value, so the fallback 0 is never used.
    const std::int32_t stated = facts.StatedClock.value_or(0);
    std::string clock = std::to_string(stated) + " Hz stated";
    // The option is tested before the range: once --clock decides what plays, it no longer matters
    // whether the stated clock was usable. A stated 2000000 with --clock 1773400 reads "2000000 Hz
    // stated (plays at 1773400 Hz, from --clock)". A usable clock without the option gets no
    // addition.
    if (report.ClockFromOption)
        clock += " (plays at " + clockHz + ", from --clock)";
    else if (!RenderLimits::UsableClock(stated))
        clock += ", outside " + std::to_string(RenderLimits::MinClock) + ".." + std::to_string(RenderLimits::MaxClock) +
                 " (plays at " + clockHz + ")";
    return clock;
}

// Same three cases as ClockText, but the values are thousandths of a hertz. The limits are divided
// by 1000 as integers, so a limit that was not a whole number of hertz would be shown cut down.
std::string FrameRateText(const SongReport& report) {
    const SongFacts& facts = report.Facts;
    const std::string rateHz = FormatHz(facts.FrameRateMilli);
    if (!facts.StatedFrameRateMilli)
        return "not stated (plays at " + rateHz + (report.RateFromOption ? ", from --rate)" : ")");
    const std::int32_t stated = facts.StatedFrameRateMilli.value_or(0);
    std::string rate = FormatHz(static_cast<std::uint32_t>(stated)) + " stated";
    if (report.RateFromOption)
        rate += " (plays at " + rateHz + ", from --rate)";
    else if (!RenderLimits::UsableFrameRate(stated))
        rate += ", outside " + std::to_string(RenderLimits::MinFrameRateMilli / 1000) + ".." +
                std::to_string(RenderLimits::MaxFrameRateMilli / 1000) + " Hz (plays at " + rateHz + ")";
    return rate;
}

// The stated chip is named only when --chip really changed it. When the option repeats the song's
// own chip, the text just notes " (from --chip)", and without the option the chip stands alone.
std::string ChipText(const SongReport& report) {
    const SongFacts& facts = report.Facts;
    if (report.ChipFromOption && facts.Chip != facts.StatedChip)
        return std::string(ChipName(facts.Chip)) + " (from --chip; the song is for the " + ChipName(facts.StatedChip) + ")";
    return std::string(ChipName(facts.Chip)) + (report.ChipFromOption ? " (from --chip)" : "");
}

// Names of the stereo layouts by their number, as --layout numbers them.
constexpr const char* LayoutNames[7] = {"mono", "ABC", "ACB", "BAC", "BCA", "CAB", "CBA"};

// StatedLayout must hold a value, and that value must be 0 to 6, as it is dereferenced and indexes
// LayoutNames unchecked. ReportText calls this for VTX songs only.
std::string StereoText(const SongReport& report) {
    const std::uint8_t code = *report.Facts.StatedLayout;
    std::string stereo = std::to_string(code) + " (" + LayoutNames[code] + ") stated";
    if (report.LayoutFromOption) stereo += " (plays with --layout)";
    return stereo;
}

std::string FormatText(const SongFacts& facts) {
    if (facts.Kind == YmSongKind::Vtx) return "VTX (chip id \"" + facts.Magic + "\")";
    if (facts.Kind == YmSongKind::Psg) return "PSG, version " + std::to_string(facts.PsgVersion.value_or(0));
    // Interleaving is mentioned only for formats that can carry effects. A missing Interleaved
    // reads as "not interleaved" here, whereas SongJson keeps the difference and writes null.
    if (facts.HasEffects())
        return facts.Magic + (facts.Interleaved.value_or(false) ? ", frames interleaved" : ", frames not interleaved");
    return facts.Magic;
}

// An effect can be both running and stopped in different places; it then counts as running and is
// left out of the stopped list. Running SID with stopped SID and Sync-Buzzer gives "SID (also
// named with a stopped timer, so silent: Sync-Buzzer)". With nothing running, the same list
// follows "none running (" instead.
std::string EffectsText(const SongReport& report) {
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

// Two drums of 800 and 1200 samples give "2 (sample counts 800 1200)"; no drums give a bare "0".
std::string DrumsText(const std::vector<std::int32_t>& sizes) {
    std::string drums = std::to_string(sizes.size());
    if (sizes.empty()) return drums;
    drums += " (sample counts";
    for (std::int32_t size : sizes) drums.append(" ").append(std::to_string(size));
    return drums + ")";
}

// The hash of a song's register data, as 16 hex digits: the same song in two files, whatever
// their containers, shows the same digits.
std::string RegisterHashText(std::uint64_t hash) {
    // Sixteen digits and the terminating zero. Leading zeros are kept, so hashes can be compared
    // as text, and as a JSON string the value escapes readers that hold numbers as doubles and
    // lose digits above 2^53.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

// A rate in Hz as a JSON number: whole when it is, else with its thousandths.
Json HzNumber(std::uint32_t milli) {
    if (milli % 1000 == 0) return milli / 1000;
    return milli / 1000.0;
}

// JSON strings must be UTF-8, but a file name may be any bytes. A valid path is written as it is;
// otherwise "path" holds a displayable form and "path_bytes" the exact bytes in hex, from which a
// reader can recover the name.
void AddPath(Json& object, const std::string& path) {
    if (IsValidUtf8(path)) {
        object["path"] = path;
        return;
    }
    std::string hex;
    // The byte must be unsigned: where char is signed, 0xE9 would be negative and b >> 4 would
    // index before the digits. Here it gives 14 and 9, so "e9".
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
    // A refused song gets just its path and the reason. Leaving here also keeps the empty facts of
    // a RefusalReport, with no real frame rate, away from the division below.
    if (!report.Refusal.empty()) {
        object["refused"] = report.Refusal;
        return object;
    }
    const std::uint32_t rate = facts.FrameRateMilli;
    object["format"] = facts.Format;
    object["chip"] = {{"stated", ChipName(facts.StatedChip)}, {"effective", ChipName(facts.Chip)}};
    // Only a song that came out of an archive has the key.
    if (facts.ArchiveMembers > 0) object["archive_members"] = facts.ArchiveMembers;
    // Values the song does not state are written as null, so their keys are present for every
    // described song. Both branches are wrapped in Json because the conditional needs one common
    // type.
    object["interleaved"] = facts.Interleaved ? Json(*facts.Interleaved) : Json(nullptr);
    object["frames"] = facts.Frames;
    // Frames * 1000 / thousandths of a hertz gives seconds, then rounded to three decimals: 3001
    // frames at 50053 give 59.956.
    object["duration_seconds"] = std::round(facts.Frames * 1000.0 / rate * 1000.0) / 1000.0;
    object["loop_frame"] = facts.LoopFrame ? Json(*facts.LoopFrame) : Json(nullptr);
    object["clock"] = {{"stated", facts.StatedClock ? Json(*facts.StatedClock) : Json(nullptr)},
                       {"effective", facts.Clock}};
    // A negative stated rate is written as 0, since the cast to unsigned would otherwise make it a
    // huge number.
    object["rate"] = {
        {"stated", facts.StatedFrameRateMilli
                       ? HzNumber(static_cast<std::uint32_t>(std::max(*facts.StatedFrameRateMilli, 0)))
                       : Json(nullptr)},
        {"effective", HzNumber(rate)}};
    object["effects"] = {{"running", report.Running},
                         {"stopped_timer", report.Stopped},
                         {"missing_drums", facts.Effects.MissingDrum}};
    object["digidrums"] = facts.DigiDrumSizes;
    object["year"] = facts.Year ? Json(*facts.Year) : Json(nullptr);
    object["stereo"] = {{"stated", facts.StatedLayout ? Json(*facts.StatedLayout) : Json(nullptr)}};
    object["program"] = ReadableText(facts.Program);
    object["tracker"] = ReadableText(facts.Tracker);
    object["title"] = ReadableText(facts.Title);
    object["author"] = ReadableText(facts.Author);
    object["comment"] = ReadableText(facts.Comment);
    object["register_hash"] = RegisterHashText(facts.RegisterHash);
    object["warnings"] = report.Warnings;
    return object;
}

}  // namespace

SongReport MakeReport(const std::string& path, const SongFacts& facts, const Options& opts) {
    SongReport report;
    report.Path = path;
    report.Facts = facts;
    report.ClockFromOption = opts.Clock.has_value();
    report.RateFromOption = opts.FrameRateMilli.has_value();
    report.ChipFromOption = opts.Chip.has_value();
    report.LayoutFromOption = opts.Layout.has_value();
    // The index must match the order of EffectNames. One kind may land in both lists; EffectsText
    // sorts that out for the text, while JSON shows both lists as they are.
    for (int kind = 0; kind < 4; ++kind) {
        if (facts.Effects.Running[kind]) report.Running.push_back(EffectNames[kind]);
        if (facts.Effects.Stopped[kind]) report.Stopped.push_back(EffectNames[kind]);
    }
    report.Warnings = LoadWarnings(facts);
    if (facts.Effects.MissingDrum) report.Warnings.push_back(MissingDrumText);
    return report;
}

// The reason must not be empty: SongJson and ReportM3u recognise a refused song by its non-empty
// Refusal alone.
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
        // Pads the label to 12 columns, so a label may have at most 12 characters; a longer one
        // would wrap the unsigned subtraction and ask for an enormous string. "Loop frame:" has 11
        // and gets one space.
        out << "  " << label << std::string(12 - std::char_traits<char>::length(label), ' ') << value << '\n';
    };

    out << DisplayName(report.Path, utf8) << '\n';
    const bool effects = facts.HasEffects();
    const bool vtx = facts.Kind == YmSongKind::Vtx;
    line("Format:", FormatText(facts));
    if (facts.ArchiveMembers > 0)
        line("Archive:", "LHA, " + std::to_string(facts.ArchiveMembers) +
                             (facts.ArchiveMembers == 1 ? " member" : " members (the first song plays)"));
    line("Frames:", std::to_string(facts.Frames) + " (" + FormatDuration(facts.Frames * 1000.0 / facts.FrameRateMilli) +
                        " at " + FormatHz(facts.FrameRateMilli) + ")");
    line("Loop frame:", facts.LoopFrame ? std::to_string(*facts.LoopFrame) : "none stored (0)");
    line("Clock:", ClockText(report));
    line("Frame rate:", FrameRateText(report));
    line("Chip:", ChipText(report));
    if (vtx) {
        line("Stereo:", StereoText(report));
        line("Year:", facts.Year ? std::to_string(*facts.Year) : "not stated");
    }
    line("Effects:", effects ? EffectsText(report) : "none (format has no effects)");
    line("DigiDrums:", DrumsText(facts.DigiDrumSizes));
    line("Title:", ReadableText(facts.Title, utf8));
    line("Author:", ReadableText(facts.Author, utf8));
    line("Comment:", ReadableText(facts.Comment, utf8));
    // Program and tracker are shown only for chip ids starting at 'a' or above, thus not for
    // upper-case ones. An empty Magic is harmless, as index 0 of an empty string reads as a zero
    // character.
    if (vtx && facts.Magic[0] >= 'a') {
        line("Program:", ReadableText(facts.Program, utf8));
        line("Tracker:", ReadableText(facts.Tracker, utf8));
    }
    line("Registers:", RegisterHashText(facts.RegisterHash));
    return out.str();
}

std::string ReportJson(const std::vector<SongReport>& reports) {
    // Starts as an array rather than a null value, so a run without reports still gives "files":
    // [].
    Json files = Json::array();
    for (const SongReport& report : reports) files.push_back(SongJson(report));
    const Json document = {{"files", files}};
    // The serializer escapes only the C0 controls; the others are escaped here, so no part of
    // the document can drive a terminal.
    return EscapeJsonControls(document.dump(2, ' ', false, Json::error_handler_t::replace)) + "\n";
}

namespace {

// A playlist holds a name a line; one with a line break cannot be listed.
bool FitsAPlaylist(const std::string& path) { return path.find_first_of("\r\n") == std::string::npos; }

}  // namespace

// Refused songs and paths with line breaks are left out, because each entry must be exactly two
// lines. The path is written byte for byte, not in its display form, so that a player can open it.
std::string ReportM3u(const std::vector<SongReport>& reports) {
    auto trimmed = [](const std::string& text) {
        const auto first = text.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
    };
    std::string list = "#EXTM3U\n";
    for (const SongReport& report : reports) {
        if (!report.Refusal.empty()) continue;
        if (!FitsAPlaylist(report.Path)) continue;
        const SongFacts& facts = report.Facts;
        // Whole seconds, rounded to nearest: 3026 frames at 50000 last 60.52 seconds and are
        // listed as 61.
        const auto seconds = std::llround(facts.Frames * 1000.0 / facts.FrameRateMilli);
        // The texts are made one line each (ReadableText turns line breaks into spaces).
        std::string title = trimmed(ReadableText(facts.Title));
        const std::string author = trimmed(ReadableText(facts.Author));
        // A title that is empty or only spaces gives way to the file name without its extension,
        // so "songs/tune.ym" is listed as "tune".
        if (title.empty()) title = DisplayName(std::filesystem::path(report.Path).stem().string());
        if (!author.empty()) title = author + " - " + title;
        list += "#EXTINF:" + std::to_string(seconds) + "," + title + "\n" + report.Path + "\n";
    }
    return list;
}

// A refusal sets the status to 1 but does not end the run; the remaining songs are still
// described. A stop ends the loop early, yet the JSON or M3U gathered so far is still written, so
// the output stays a complete document.
int DescribeAll(const std::vector<SongInput>& songs, const Options& opts, Reporter& reporter,
                const std::atomic<bool>& stop) {
    int status = 0;
    std::vector<SongReport> reports;  // --json: printed together at the end
    for (const SongInput& input : songs) {
        if (stop) break;
        const PreparedSong song = PrepareSong(input, opts, Purpose::Describe);
        if (song.Refused()) {
            reporter.Refused(song.Path, song.Refusal);
            if (opts.Json) reports.push_back(RefusalReport(song.Path, song.Refusal));
            status = 1;
            continue;
        }
        if (opts.M3u && !FitsAPlaylist(song.Path)) {
            reporter.Refused(song.Path, "a name with a line break cannot be listed in a playlist");
            status = 1;
            continue;
        }
        SongReport report = MakeReport(song.Path, song.Facts, opts);
        // In JSON the warnings travel inside each report, so they are not sent to the reporter as
        // well.
        if (!opts.Json)
            for (const std::string& warning : song.Warnings) reporter.Warning(song.Path, warning);
        if (opts.Json || opts.M3u) {
            // The report is moved from here, so the loop must go on to the next song and not reach
            // ReportText below.
            reports.push_back(std::move(report));
            continue;
        }
        reporter.Result(ReportText(report, reporter.Utf8()));
    }
    if (opts.Json) reporter.Result(ReportJson(reports));
    if (opts.M3u) reporter.Result(ReportM3u(reports));
    return status;
}

}  // namespace ymplay
