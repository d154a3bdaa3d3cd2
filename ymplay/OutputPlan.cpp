/*
 * Settles where renders go before anything is written. PlanConversion comes first: it has
 * PlanOutput fill the OutputPlan, then checks other options against it. OutputFor maps each song
 * to a path under that plan, and OutputFiles splits the path by voice when stems are wanted.
 * Problems with the command line or a folder come back as messages, while a song without a usable
 * name gets an empty path. Only MakeFolder changes the file system.
 */
#include "ymplay/OutputPlan.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "ymplay/Collection.h"
#include "ymplay/Text.h"

namespace ymplay {

namespace fs = std::filesystem;

std::optional<FileType> FileTypeForName(const std::string& path) {
    auto endsWith = [&](const std::string& ending) {
        // The name must be longer than the ending, so a bare ".wav" has no type; this also keeps
        // the backward comparison within path.
        if (path.size() <= ending.size()) return false;
        // Only the path's characters are lowered, so the endings passed in must be lower case.
        return std::equal(ending.rbegin(), ending.rend(), path.rbegin(),
                          [](char a, char b) { return a == std::tolower((unsigned char)b); });
    };
    if (endsWith(".wav")) return FileType::Wav;
    if (endsWith(".flac")) return FileType::Flac;
    return std::nullopt;
}

const char* FileTypeEnding(FileType type) { return type == FileType::Flac ? ".flac" : ".wav"; }

// Output must not be empty, since back() is called on it. The plan is reset first and may be
// partly filled when a refusal is returned.
std::string PlanOutput(const Options& opts, bool anyFolderInput, OutputPlan& plan) {
    plan = {};
    plan.Target = opts.Output;
    if (opts.Output == "-") {
        plan.Where = OutputPlan::Kind::Stdout;
        plan.Type = opts.Format.value_or(FileType::Wav);
        return {};
    }
    std::error_code ec;
    // With ec given, a path that does not exist is simply no folder instead of an exception.
    const bool existingFolder = fs::is_directory(opts.Output, ec);
    const auto type = FileTypeForName(opts.Output);
    // The folder need not exist yet: "out/" is one by its slash, and "out" becomes one when
    // several songs are given.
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
    // For a single file the ending decides the type; --format may only agree with it.
    if (opts.Format && *opts.Format != *type) return "--format does not match the ending of " + Shown(opts.Output);
    plan.Type = *type;
    return {};
}

// With target "out" and FLAC, "a/b/tune.ym" becomes "out/a/b/tune.flac". In the other two kinds
// the target is returned unchanged, whatever the song.
std::filesystem::path OutputFor(const OutputPlan& plan, const SongInput& song) {
    if (plan.Where != OutputPlan::Kind::Folder) return plan.Target;
    fs::path out = plan.Target;
    for (const fs::path& part : song.Relative.parent_path()) {
        // Appending a root would replace the path built so far, and ".." would climb out of the
        // target, so such a song gets no output.
        if (part.empty() || part == "." || part == ".." || part == "/") return {};
        out /= part;
    }
    fs::path name = song.Relative.filename();
    if (name.empty() || name == "." || name == "..") return {};
    out /= name.stem().string() + FileTypeEnding(plan.Type);
    return IsInside(out, plan.Target) ? out : fs::path();
}

// Climbs from the deepest part. A part that does not exist is passed over, so for "a/b/c" with a
// file at "a" the answer is "a".
std::optional<fs::path> FileInTheWay(const fs::path& folder) {
    for (fs::path part = folder; !part.empty(); part = part.parent_path()) {
        std::error_code ec;
        const fs::file_status status = fs::status(part, ec);
        if (fs::exists(status) && !fs::is_directory(status)) return part;
        // A root is its own parent, so an absolute path would loop here forever; a relative one
        // ends at the empty path.
        if (part == part.parent_path()) break;
    }
    return std::nullopt;
}

std::vector<fs::path> OutputFiles(const fs::path& output, const Options& opts) {
    // An empty path from OutputFor stays a single empty path, instead of turning into names such
    // as "-A".
    if (!opts.Stems || output.empty()) return {output};
    std::vector<fs::path> files;
    for (const char* voice : {"-A", "-B", "-C"})
        files.push_back(output.parent_path() / (output.stem().string() + voice + output.extension().string()));
    return files;
}

// Whole path parts are compared, not characters: for folder "out", "out/a" leaves "a", while
// "out2" leaves "../out2" and is outside. The folder itself leaves "." and does not count as
// inside. Symbolic links are not resolved.
bool IsInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::error_code ec;
    const fs::path inner = fs::absolute(path, ec).lexically_normal();
    const fs::path outer = fs::absolute(folder, ec).lexically_normal();
    const fs::path rest = inner.lexically_relative(outer);
    return !rest.empty() && rest != "." && *rest.begin() != "..";
}

std::optional<std::string> PlanConversion(const Options& opts, OutputPlan& plan) {
    // A playlist, as a folder, may stand for any number of songs.
    const bool anyFolder = std::any_of(opts.Files.begin(), opts.Files.end(), [](const std::string& input) {
        std::error_code ec;
        return fs::is_directory(input, ec) || IsPlaylistName(input);
    });
    // This has to run before the checks below, which read the plan's Type and Where.
    if (std::string problem = PlanOutput(opts, anyFolder, plan); !problem.empty()) return problem;
    // Standard output and folders default to WAV, so there --compression needs --format flac as
    // well.
    if (opts.FlacLevel && plan.Type != FileType::Flac)
        return "--compression applies only to FLAC output, and " +
               (plan.Where == OutputPlan::Kind::File ? Shown(opts.Output) + " is" : std::string("the output is")) +
               " WAV";
    if (plan.Where == OutputPlan::Kind::Stdout && isatty(STDOUT_FILENO))
        return "-o - writes audio to standard output, which is a terminal; redirect it to a file or pipe";
    return std::nullopt;
}

std::optional<std::string> MakeFolder(const fs::path& folder, const std::string& what) {
    const std::string named = "cannot make " + what + " " + Shown(folder.string());
    // Asked before creating anything, so the message can name the very file that blocks the path.
    if (auto file = FileInTheWay(folder)) return named + ": " + Shown(file->string()) + " is a file, not a folder";
    std::error_code ec;
    // An empty folder, as the parent of a bare "song.wav" is, needs no making and counts as
    // success.
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec || (!folder.empty() && !fs::is_directory(folder))) return named + (ec ? ": " + ec.message() : "");
    return std::nullopt;
}

}  // namespace ymplay
