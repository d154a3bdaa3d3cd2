#pragma once
// Describing songs (--info): one report of each file, written as text or as one JSON document.

#include <atomic>
#include <string>
#include <vector>

#include "player/CYmPlayer.h"
#include "ymplay/Collection.h"
#include "ymplay/Options.h"
#include "ymplay/Reporter.h"

namespace ymplay {

// What --info tells about one file given.
struct SongReport {
    std::string Path;
    std::string Refusal;  // non-empty: the file was refused, and nothing below is set
    SongFacts Facts;      // with the clock and frame rate in effect
    bool ClockFromOption = false;
    bool RateFromOption = false;
    bool ChipFromOption = false;
    bool LayoutFromOption = false;
    std::vector<std::string> Running;   // effects running, by name
    std::vector<std::string> Stopped;   // effects named with a stopped timer, by name
    std::vector<std::string> Warnings;  // the load's, then frames that start missing DigiDrums
};

// The report of a song loaded with its clock and frame rate in effect; the options tell which of
// them the user chose.
SongReport MakeReport(const std::string& path, const SongFacts& facts, const Options& opts = {});
SongReport RefusalReport(const std::string& path, const std::string& reason);

// The text of a song's report (the load's warnings are not part of it: they go to standard
// error). Texts outside ASCII are printed as '?' unless utf8.
std::string ReportText(const SongReport& report, bool utf8);

// One JSON document of every report, in order: {"files": [...]}. A path is given as it is when
// it is UTF-8, else in its display form with the exact bytes in hex ("path_bytes"). Every
// control character is escaped, so the document is safe to print as well as to parse.
std::string ReportJson(const std::vector<SongReport>& reports);

// An M3U playlist of the songs described, in order: "#EXTM3U", then for each an #EXTINF line
// (whole seconds of the song once, the author and title as players show them) and its path as
// it was found. Refused files are left out, and so is a path with a line break, which no
// playlist can hold (DescribeAll refuses such a name).
std::string ReportM3u(const std::vector<SongReport>& reports);

// The --info consumer: each song prepared and described in turn, on standard output (as text
// with its warnings on standard error, or as one JSON document or one playlist once every file is
// described).
// A stop ends it after the song being described. Returns 0, or 1 when a file was refused.
int DescribeAll(const std::vector<SongInput>& songs, const Options& opts, Reporter& reporter,
                const std::atomic<bool>& stop);

}  // namespace ymplay
