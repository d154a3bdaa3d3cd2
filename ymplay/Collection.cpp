#include "ymplay/Collection.h"

#include <sys/stat.h>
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

bool LooksLikeSongFile(const fs::path& path) {
    std::uint8_t head[8] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    return LooksLikeSong(head, static_cast<std::size_t>(in.gcount()));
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
            Result.Problems.push_back(Shown(shown.string()) + ": cannot read the folder: " + ec.message());
            return;
        }
        std::sort(names.begin(), names.end(),
                  [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
        for (const fs::path& name : names) {
            const fs::path path = folder / name;
            fs::file_status status = fs::status(path, ec);
            if (ec) continue;  // a dangling link or an entry gone meanwhile is no song
            if (fs::is_directory(status)) {
                Enter(path, path, relative / name);
            } else if (fs::is_regular_file(status) && LooksLikeSongFile(path)) {
                std::uintmax_t bytes = fs::file_size(path, ec);
                Result.Songs.push_back({path.string(), relative / name, ec ? 0 : bytes});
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
