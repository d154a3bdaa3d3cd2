#pragma once
// Where rendered songs go: the output -o names (a file, a folder or standard output), the file
// each song is written as, and the folders made for them; all decided here.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ymplay/Collection.h"
#include "ymplay/Options.h"

namespace ymplay {

// The type an output file's ending selects (".wav" or ".flac", any letter case).
std::optional<FileType> FileTypeForName(const std::string& path);
const char* FileTypeEnding(FileType type);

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

// Where -o sends the renders, or the message that refuses the command line (a file name for
// several songs, standard output on a terminal).
std::optional<std::string> PlanConversion(const Options& opts, OutputPlan& plan);

// Makes the folder with the folders above it; what cannot be made ("cannot make the output
// folder x: Read-only file system") when it cannot (a file in its way, a read-only mount). The
// folder is named as what ("the folder", "the output folder").
std::optional<std::string> MakeFolder(const std::filesystem::path& folder, const std::string& what = "the folder");

}  // namespace ymplay
