#pragma once
// The songs a command line names: files as given, folders walked for songs, and for a render the
// output each song goes to.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ymplay/Options.h"

namespace ymplay {

// Whether a file's first bytes are those of a song ymplay knows, as the loader tells them: an LHA
// archive header (the method id at offset 2, which survives even where the bytes before it were
// damaged) or a YM magic.
bool LooksLikeSong(const std::uint8_t* bytes, std::size_t size);

struct SongInput {
    std::string Path;                // as it is opened
    std::filesystem::path Relative;  // below the folder given, or the file name for a file given
    std::uintmax_t Bytes = 0;        // file size, 0 where unknown
};

struct CollectResult {
    std::vector<SongInput> Songs;
    std::vector<std::string> Problems;  // one line each: a folder that could not be read
};

// Files are taken as given (the loader then says why one is refused). Folders are walked
// recursively in byte order of the names, taking only files whose content looks like a song;
// each folder is entered once, so symbolic-link loops end.
CollectResult CollectSongs(const std::vector<std::string>& inputs);

// Where the rendered songs go.
struct OutputPlan {
    enum class Kind { File, Folder, Stdout } Where = Kind::File;
    FileType Type = FileType::Wav;
    std::filesystem::path Target;  // the file or the folder
};

// Decides from -o, --format and the inputs; a non-empty result refuses the command line.
std::string PlanOutput(const Options& opts, bool anyFolderInput, OutputPlan& plan);

// The output of one song: in a folder it keeps its path below the folder it was found in, with
// the ending of the output type. Empty when no safe name can be made.
std::filesystem::path OutputFor(const OutputPlan& plan, const SongInput& song);

// The files a song's output is written as: the output itself, or with --stems one per voice,
// named after it with -A, -B and -C before the ending ("song.wav": "song-A.wav" ...).
std::vector<std::filesystem::path> OutputFiles(const std::filesystem::path& output, const Options& opts);

// The first part of a folder's path, from the folder up, that exists as something other than a
// folder (a file in the way of making it), or nothing.
std::optional<std::filesystem::path> FileInTheWay(const std::filesystem::path& folder);

// Whether path lies inside folder (lexically, after removing "." and ".." steps).
bool IsInside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace ymplay
