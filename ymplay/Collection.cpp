/*
 * Turns the inputs of a command line into one ordered list of songs, with a second list for inputs
 * that yielded none. CollectSongs hands each input, or each entry of a playlist, to one routine
 * that sends folders to a Walker and keeps other names as given. A single Walker serves the entire
 * call, so its record of entered folders spans all inputs. Content is tested only for files met in
 * a walk.
 */
#include "ymplay/Collection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <set>
#include <utility>

#include "archive/Sniff.h"
#include "ymplay/SongFile.h"

namespace ymplay {
namespace {

namespace fs = std::filesystem;

// Whether the file's content looks like a song; a file that cannot be read gives its reason.
bool LooksLikeSongFile(const fs::path& path, std::string& unreadable) {
    std::uint8_t head[8] = {};
    // The walk saw a regular file, but the name may lead elsewhere by now: O_NONBLOCK keeps the
    // open from waiting on a FIFO that has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        unreadable = std::string("cannot read it: ") + std::strerror(errno);
        return false;
    }
    ssize_t got;
    do got = ::read(fd, head, sizeof head);
    while (got < 0 && errno == EINTR);
    // The reason is taken before close, which may change errno.
    if (got < 0) unreadable = std::string("cannot read it: ") + std::strerror(errno);
    ::close(fd);
    // An empty file gives 0 bytes and no reason, so the walk passes it over in silence.
    return got > 0 && LooksLikeSong(head, static_cast<std::size_t>(got));
}

class Walker {
public:
    explicit Walker(CollectResult& result) : Result(result) {}

    void Walk(const fs::path& root) { Enter(root, root, {}); }

private:
    CollectResult& Result;
    std::set<std::pair<dev_t, ino_t>> Entered;

    void Enter(const fs::path& folder, const fs::path& shown, const fs::path& relative) {
        // A folder reached twice (a link back up the tree, or two links to one place) is walked once.
        struct stat info {};
        // The device and inode are recorded before the children are visited, so a link to an
        // ancestor is turned away while that ancestor is still being walked.
        if (::stat(folder.c_str(), &info) != 0 || !Entered.insert({info.st_dev, info.st_ino}).second) return;

        std::error_code ec;
        std::vector<fs::path> names;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename());
        // An error partway through drops the names already read: the folder then stands as one
        // unreadable entry, not as a partial list.
        if (ec) {
            Result.Songs.push_back({shown.string(), relative, 0, "cannot read the folder: " + ec.message()});
            return;
        }
        std::sort(names.begin(), names.end(),
                  [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
        for (const fs::path& name : names) {
            const fs::path path = folder / name;
            const fs::file_status status = fs::status(path, ec);
            // A dangling link or an entry gone meanwhile is no song; a link loop or an entry
            // that may not be looked at is told.
            if (ec == std::errc::no_such_file_or_directory) continue;
            if (ec) {
                Result.Songs.push_back({path.string(), relative / name, 0, "cannot read it: " + ec.message()});
            } else if (fs::is_directory(status)) {
                Enter(path, path, relative / name);
            } else if (std::string unreadable; fs::is_regular_file(status)) {
                const bool song = LooksLikeSongFile(path, unreadable);
                // A size that cannot be read becomes 0 below and does not cost the song its place.
                const std::uintmax_t bytes = song ? fs::file_size(path, ec) : 0;
                if (song || !unreadable.empty())
                    Result.Songs.push_back({path.string(), relative / name, ec ? 0 : bytes, unreadable});
            }
        }
    }
};

}  // namespace

bool LooksLikeSong(const std::uint8_t* bytes, std::size_t size) { return MayHoldSong(SniffContent(bytes, size)); }

// Only the last extension counts, and a file named just ".m3u" has none, so it is no playlist.
bool IsPlaylistName(const std::string& path) {
    std::string ending = fs::path(path).extension().string();
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending == ".m3u" || ending == ".m3u8";
}

std::vector<SongInput> PlaylistEntries(const std::string& text, const fs::path& folder) {
    std::vector<SongInput> entries;
    std::string title;
    std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // A last line without a line end sets start to size + 1, which ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("#EXTINF:", 0) == 0) {
            // "#EXTINF:seconds attributes,title": the title follows the first comma outside quotes.
            bool quoted = false;
            // 8 is the length of "#EXTINF:". In '#EXTINF:90 a="x,y",Tune' the comma between x and
            // y is passed over as quoted, and the title is "Tune". Without a comma outside quotes
            // the title is empty.
            std::size_t comma = 8;
            for (; comma < line.size() && (quoted || line[comma] != ','); ++comma)
                if (line[comma] == '"') quoted = !quoted;
            title = comma < line.size() ? line.substr(comma + 1) : std::string();
            continue;
        }
        // The pending title survives blank lines and other comments, so these may stand between
        // #EXTINF and its name.
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        const fs::path name(line);
        const fs::path path = name.is_absolute() ? name : folder / name;
        entries.push_back({path.string(), name.filename(), 0, {}, title});
        // Otherwise a following name without its own #EXTINF would inherit this title.
        title.clear();
    }
    return entries;
}

namespace {

// The entries of the playlist file at path, or why it cannot be read.
bool ReadPlaylist(const std::string& path, std::vector<SongInput>& entries, std::string& reason) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) {
        char chunk[65536];
        // The last chunk is usually short, which makes read fail with bytes still delivered: 70000
        // bytes arrive as 65536, then 4464, and a third read of 0 ends the loop.
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            text.append(chunk, static_cast<std::size_t>(in.gcount()));
            if (text.size() > MaxInputBytes) {
                reason = "playlist too large (over 64 MiB)";
                return false;
            }
        }
    }
    // Only a file read to its end sets eof, even an empty one; a failed open or a read error
    // leaves it unset.
    if (!in.eof()) {
        reason = std::string("cannot read the playlist: ") + std::strerror(errno ? errno : EIO);
        return false;
    }
    entries = PlaylistEntries(text, fs::path(path).parent_path());
    return true;
}

}  // namespace

CollectResult CollectSongs(const std::vector<std::string>& inputs) {
    CollectResult result;
    Walker walker(result);
    auto take = [&](const SongInput& input) {
        std::error_code ec;
        if (input.Path == StandardInputName) {
            result.Songs.push_back({input.Path, "standard-input", 0});
        } else if (fs::is_directory(input.Path, ec)) {
            const std::size_t before = result.Songs.size();
            walker.Walk(input.Path);
            // Unreadable entries count too, so a folder holding only those is not reported as
            // empty.
            if (result.Songs.size() == before)
                result.Problems.push_back({input.Path, "no songs in this folder"});
        } else {
            SongInput song = input;
            const std::uintmax_t bytes = fs::file_size(input.Path, ec);
            song.Bytes = ec ? 0 : bytes;
            result.Songs.push_back(song);
        }
    };
    for (const std::string& input : inputs) {
        std::error_code ec;
        // A folder or a missing file with a playlist's name is taken like any other input.
        if (!IsPlaylistName(input) || !fs::is_regular_file(input, ec)) {
            take({input, fs::path(input).filename(), 0});
            continue;
        }
        std::vector<SongInput> entries;
        std::string reason;
        if (!ReadPlaylist(input, entries, reason)) {
            result.Songs.push_back({input, fs::path(input).filename(), 0, reason});
        } else if (entries.empty()) {
            result.Problems.push_back({input, "no songs in this playlist"});
        }
        for (const SongInput& entry : entries) take(entry);
    }
    return result;
}

}  // namespace ymplay
