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
#include "ymplay/Text.h"

namespace ymplay {
namespace {

namespace fs = std::filesystem;

// Whether the file's content looks like a song; a file that cannot be read gives its reason.
bool LooksLikeSongFile(const fs::path& path, std::string& unreadable) {
    std::uint8_t head[8] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        unreadable = std::string("cannot read it: ") + std::strerror(errno);
        return false;
    }
    ssize_t got;
    do got = ::read(fd, head, sizeof head);
    while (got < 0 && errno == EINTR);
    if (got < 0) unreadable = std::string("cannot read it: ") + std::strerror(errno);
    ::close(fd);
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
        if (::stat(folder.c_str(), &info) != 0 || !Entered.insert({info.st_dev, info.st_ino}).second) return;

        std::error_code ec;
        std::vector<fs::path> names;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename());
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
                const std::uintmax_t bytes = song ? fs::file_size(path, ec) : 0;
                if (song || !unreadable.empty())
                    Result.Songs.push_back({path.string(), relative / name, ec ? 0 : bytes, unreadable});
            }
        }
    }
};

}  // namespace

bool LooksLikeSong(const std::uint8_t* bytes, std::size_t size) { return MayHoldSong(SniffContent(bytes, size)); }

CollectResult CollectSongs(const std::vector<std::string>& inputs) {
    CollectResult result;
    Walker walker(result);
    for (const std::string& input : inputs) {
        std::error_code ec;
        if (input == StandardInputName) {
            result.Songs.push_back({input, "standard-input", 0});
        } else if (fs::is_directory(input, ec)) {
            const std::size_t before = result.Songs.size();
            walker.Walk(input);
            if (result.Songs.size() == before) result.Problems.push_back(Shown(input) + ": no songs in this folder");
        } else {
            std::uintmax_t bytes = fs::file_size(input, ec);
            result.Songs.push_back({input, fs::path(input).filename(), ec ? 0 : bytes});
        }
    }
    return result;
}

}  // namespace ymplay
