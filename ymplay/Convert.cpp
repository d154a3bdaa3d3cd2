#include "ymplay/Convert.h"

#include <unistd.h>
#include <vector>

#include "platform/AudioFile.h"
#include "ymplay/Text.h"

namespace ymplay {
namespace {

namespace fs = std::filesystem;

std::string Shown(const std::string& name) { return DisplayName(name, LocaleIsUtf8()); }

Conversion Refused(std::string reason) { return Conversion(Outcome::Refused, std::move(reason)); }

// The song's texts as UTF-8 tags; padding is dropped and empty texts are left out. A song without
// a title (the older formats have none) is titled by its file's name without the ending, as a
// player's list would show it.
AudioFile::Tags SongTags(const SongFacts& facts, const std::string& input) {
    auto text = [](const std::string& bytes) {
        std::string shown = ReadableText(bytes, true);
        const auto first = shown.find_first_not_of(' ');
        return first == std::string::npos ? std::string()
                                          : shown.substr(first, shown.find_last_not_of(' ') - first + 1);
    };
    std::string title = text(facts.Title);
    if (title.empty()) {
        const std::string name = fs::path(input).stem().string();
        title = IsValidUtf8(name) ? name : DisplayName(name);
    }
    return {title, text(facts.Author), text(facts.Comment), "ymplay"};
}

// The folder the output goes in is made here; it must not lead outside the output folder
// through a symbolic link.
std::string MakeFolderFor(const fs::path& output, const OutputPlan& plan) {
    std::error_code ec;
    const fs::path folder = output.parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec || (!folder.empty() && !fs::is_directory(folder)))
        return "cannot make the folder " + Shown(folder.string()) + (ec ? ": " + ec.message() : "");
    if (plan.Where == OutputPlan::Kind::Folder) {
        fs::path realFolder = fs::canonical(folder, ec), realTarget = fs::canonical(plan.Target, ec);
        if (ec || !(realFolder == realTarget || IsInside(realFolder, realTarget)))
            return "the folder " + Shown(folder.string()) + " leads outside the output folder; nothing written";
    }
    return {};
}

}  // namespace

RenderEnd RenderSong(CYmEngine& engine, const OutputSpan& span, const SampleSink& sink, const std::atomic<bool>* stop) {
    if (!engine.IsLoaded()) return RenderEnd::SongEnded;
    const std::uint64_t valueBytes = engine.OutputBits() / 8u;
    const std::uint64_t sampleBytes = valueBytes * (engine.OutputChannels() == 1 ? 1u : 2u);
    std::vector<std::uint8_t> buffer(CYmEngine::BufferBytes);

    engine.ResetChip();
    engine.Seek(span.Start);
    std::uint64_t position = span.Start;
    for (;;) {
        if (stop && *stop) return RenderEnd::Interrupted;
        const std::size_t bytes = engine.RenderInto(buffer);
        if (bytes > 0 && !sink(buffer.data(), bytes / valueBytes)) return RenderEnd::WriteFailed;
        position += bytes / sampleBytes;
        if (span.End && position == *span.End) return RenderEnd::LimitReached;
        // A fill that gives nothing without ending the song would repeat forever: stop there too.
        if (engine.HasEnded() || bytes == 0) return RenderEnd::SongEnded;
    }
}

namespace {

// Prepares and renders one song into one file.
Conversion ConvertOne(const std::string& input, const fs::path& output, const OutputPlan& plan, const Options& opts,
                      const std::atomic<bool>* stop) {
    PreparedSong song = PrepareSong(input, opts, Purpose::Output);
    if (song.Refused()) return Refused(song.Refusal);

    const bool toStdout = plan.Where == OutputPlan::Kind::Stdout;
    // Standard output gets the finished file, made in the temporary folder first: a WAV file's
    // sizes are known only at its end, and a pipe cannot be rewound to put them in.
    const fs::path file =
        toStdout ? fs::temp_directory_path() / (std::string("ymplay-stdout") + FileTypeEnding(plan.Type)) : output;
    if (!toStdout)
        if (std::string problem = MakeFolderFor(output, plan); !problem.empty()) return Refused(problem);

    AudioFile::Format format{plan.Type, opts.Bits, opts.Channels, static_cast<int>(opts.SampleRate)};
    format.MaxFrames = song.Span.SamplesAtMost;
    AudioFile::Writer writer;
    std::string error;
    if (!writer.Open(file.string(), format, error, SongTags(song.Facts, input))) return Refused(error);
    const RenderEnd end = RenderSong(
        *song.Engine, song.Span,
        [&](const void* values, std::size_t count) { return writer.Write(values, count, error); }, stop);
    if (end == RenderEnd::Interrupted) {
        writer.Discard();
        return Conversion(Outcome::Interrupted);
    }
    if (end == RenderEnd::WriteFailed) return Refused(error);
    if (!(toStdout ? writer.CommitTo(STDOUT_FILENO, error) : writer.Commit(error, opts.Force))) return Refused(error);
    Conversion written(Outcome::Written);
    written.Warnings = song.Warnings;
    return written;
}

}  // namespace

Conversion ConvertSong(const std::string& input, const fs::path& output, const OutputPlan& plan, const Options& opts,
                       const std::atomic<bool>* stop) {
    if (!opts.Stems || plan.Where == OutputPlan::Kind::Stdout) return ConvertOne(input, output, plan, opts, stop);
    // One file per voice, each the song with that voice alone; a set cut short is not left half made.
    const std::vector<fs::path> files = OutputFiles(output, opts);
    Conversion result(Outcome::Written);
    for (std::size_t voice = 0; voice < files.size(); ++voice) {
        Options alone = opts;
        alone.Solo = 1u << voice;
        result = ConvertOne(input, files[voice], plan, alone, stop);
        if (result.Result != Outcome::Written) {
            std::error_code ec;
            for (std::size_t made = 0; made < voice; ++made) fs::remove(files[made], ec);
            break;
        }
    }
    return result;
}

}  // namespace ymplay
