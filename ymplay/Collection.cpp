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

std::string Shown(const fs::path& path) { return DisplayName(path.string(), LocaleIsUtf8()); }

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
            Result.Problems.push_back(Shown(shown) + ": cannot read the folder: " + ec.message());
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

std::optional<FileType> FileTypeForName(const std::string& path) {
    auto endsWith = [&](const std::string& ending) {
        if (path.size() <= ending.size()) return false;
        return std::equal(ending.rbegin(), ending.rend(), path.rbegin(),
                          [](char a, char b) { return a == std::tolower((unsigned char)b); });
    };
    if (endsWith(".wav")) return FileType::Wav;
    if (endsWith(".flac")) return FileType::Flac;
    return std::nullopt;
}

const char* FileTypeEnding(FileType type) { return type == FileType::Flac ? ".flac" : ".wav"; }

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

std::string PlanOutput(const Options& opts, bool anyFolderInput, OutputPlan& plan) {
    plan = {};
    plan.Target = opts.Output;
    if (opts.Output == "-") {
        plan.Where = OutputPlan::Kind::Stdout;
        plan.Type = opts.Format.value_or(FileType::Wav);
        return {};
    }
    std::error_code ec;
    const bool existingFolder = fs::is_directory(opts.Output, ec);
    const auto type = FileTypeForName(opts.Output);
    if (existingFolder || opts.Output.back() == '/' || opts.Files.size() > 1 || anyFolderInput) {
        // "x.wav" for several songs is a slip, not a wish for a folder of that name.
        if (!existingFolder && opts.Output.back() != '/' && type)
            return "-o " + Shown(opts.Output) +
                   " names one file, but several songs are given; name a folder (a trailing / makes any name one)";
        plan.Where = OutputPlan::Kind::Folder;
        plan.Type = opts.Format.value_or(FileType::Wav);
        return {};
    }
    if (!type) return "-o " + Shown(opts.Output) + ": the name must end in .wav or .flac (or name a folder)";
    if (opts.Format && *opts.Format != *type) return "--format does not match the ending of " + Shown(opts.Output);
    plan.Type = *type;
    return {};
}

std::filesystem::path OutputFor(const OutputPlan& plan, const SongInput& song) {
    if (plan.Where != OutputPlan::Kind::Folder) return plan.Target;
    fs::path out = plan.Target;
    for (const fs::path& part : song.Relative.parent_path()) {
        if (part.empty() || part == "." || part == ".." || part == "/") return {};
        out /= part;
    }
    fs::path name = song.Relative.filename();
    if (name.empty() || name == "." || name == "..") return {};
    out /= name.stem().string() + FileTypeEnding(plan.Type);
    return IsInside(out, plan.Target) ? out : fs::path();
}

std::optional<fs::path> FileInTheWay(const fs::path& folder) {
    for (fs::path part = folder; !part.empty(); part = part.parent_path()) {
        std::error_code ec;
        const fs::file_status status = fs::status(part, ec);
        if (fs::exists(status) && !fs::is_directory(status)) return part;
        if (part == part.parent_path()) break;
    }
    return std::nullopt;
}

std::vector<fs::path> OutputFiles(const fs::path& output, const Options& opts) {
    if (!opts.Stems || output.empty()) return {output};
    std::vector<fs::path> files;
    for (const char* voice : {"-A", "-B", "-C"})
        files.push_back(output.parent_path() / (output.stem().string() + voice + output.extension().string()));
    return files;
}

bool IsInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::error_code ec;
    const fs::path inner = fs::absolute(path, ec).lexically_normal();
    const fs::path outer = fs::absolute(folder, ec).lexically_normal();
    const fs::path rest = inner.lexically_relative(outer);
    return !rest.empty() && rest != "." && *rest.begin() != "..";
}

}  // namespace ymplay
