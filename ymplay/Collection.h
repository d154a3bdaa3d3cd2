#pragma once
// The songs a command line names: files as given, folders walked for songs.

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
    std::string Unreadable = {};     // non-empty: found in a folder but cannot be read, and why
    std::string Title = {};          // the title a playlist gives it (#EXTINF), else empty
};

// Whether an input names a playlist: a name ending in .m3u or .m3u8, in any letter case.
bool IsPlaylistName(const std::string& path);

// The entries of an M3U playlist's text, in order: each line that is not blank and not a comment
// ('#'), with the title of the #EXTINF line before it. A name that is not absolute is taken
// from the playlist's folder. Line ends may be CR LF; a UTF-8 byte-order mark is passed over.
std::vector<SongInput> PlaylistEntries(const std::string& text, const std::filesystem::path& folder);

// An input given that yields no song (a folder or a playlist without any), as it was given, and why.
struct InputProblem {
    std::string Path;
    std::string Reason;
};

struct CollectResult {
    std::vector<SongInput> Songs;
    std::vector<InputProblem> Problems;
};

// Files are taken as given (the loader then says why one is refused); a playlist stands for its
// entries, each taken as a file or folder given is (a playlist named in one is not followed). Folders are walked
// recursively in byte order of the names, taking only files whose content looks like a song;
// each folder is entered once, so symbolic-link loops end. A file or folder of a walk that cannot
// be read is kept in its place with the reason, so it is told and counted as a refusal rather
// than left out without a word; a link that leads nowhere is no song and is passed over.
CollectResult CollectSongs(const std::vector<std::string>& inputs);

}  // namespace ymplay
