#include "ymplay/Convert.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/AudioFile.h"
#include "ymplay/Text.h"

namespace ymplay {
namespace {

namespace fs = std::filesystem;

Conversion Refused(std::string reason) { return Conversion(Outcome::Refused, std::move(reason)); }
Conversion Failed(std::string reason) { return Conversion(Outcome::Failed, std::move(reason)); }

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
// through a symbolic link. Nothing when the folder is ready.
std::optional<Conversion> MakeFolderFor(const fs::path& output, const OutputPlan& plan) {
    const fs::path folder = output.parent_path();
    if (auto problem = MakeFolder(folder)) return Failed(*problem);
    if (plan.Where == OutputPlan::Kind::Folder) {
        std::error_code ec;
        fs::path realFolder = fs::canonical(folder, ec), realTarget = fs::canonical(plan.Target, ec);
        if (ec || !(realFolder == realTarget || IsInside(realFolder, realTarget)))
            return Refused("the folder " + Shown(folder.string()) + " leads outside the output folder; nothing written");
    }
    return std::nullopt;
}

}  // namespace

RenderEnd RenderSong(CYmEngine& engine, const OutputSpan& span, const SampleSink& sink, const std::atomic<bool>* stop) {
    if (!engine.IsLoaded()) return RenderEnd::SongEnded;
    const std::uint64_t valueBytes = engine.OutputBits() / 8u;
    const std::uint64_t sampleBytes = valueBytes * (engine.OutputChannels() == 1 ? 1u : 2u);
    std::vector<std::uint8_t> buffer(CYmEngine::BufferBytes);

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

// Writes all of the bytes to fd; false with errno set when it cannot.
bool WriteAll(int fd, const void* bytes, std::size_t size) {
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t done = ::write(fd, at, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        at += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// A WAV or raw stream on standard output, written as the song renders: the renderers' values
// are already the bytes of integer PCM (8 bits unsigned, 16 and 24 bits signed little-endian).
Conversion StreamSong(PreparedSong& song, const std::string& input, const Options& opts,
                      const std::atomic<bool>* stop) {
    const std::size_t valueBytes = static_cast<std::size_t>(opts.Bits / 8);
    int error = 0;
    auto write = [&](const void* bytes, std::size_t size) {
        if (WriteAll(STDOUT_FILENO, bytes, size)) return true;
        error = errno;
        return false;
    };
    if (!opts.RawPcm) {
        const AudioFile::Format format{FileType::Wav, opts.Bits, opts.Channels, static_cast<int>(opts.SampleRate)};
        const auto header = AudioFile::StreamingWavHeader(format, SongTags(song.Facts, input));
        if (!write(header.data(), header.size()))
            return error == EPIPE ? Conversion(Outcome::PipeClosed)
                                  : Failed(std::string("cannot write: ") + std::strerror(error));
    }
    const RenderEnd end = RenderSong(
        *song.Engine, song.Span,
        [&](const void* values, std::size_t count) { return write(values, count * valueBytes); }, stop);
    if (end == RenderEnd::Interrupted) return Conversion(Outcome::Interrupted);
    if (end == RenderEnd::WriteFailed)
        return error == EPIPE ? Conversion(Outcome::PipeClosed) : Failed(std::string("cannot write: ") + std::strerror(error));
    Conversion written(Outcome::Written);
    written.Warnings = song.Warnings;
    return written;
}

// Prepares and renders one song into one file.
Conversion ConvertOne(const std::string& input, const fs::path& output, const OutputPlan& plan, const Options& opts,
                      const std::atomic<bool>* stop) {
    PreparedSong song = PrepareSong(input, opts, Purpose::Output);
    if (song.Refused()) return Refused(song.Refusal);

    const bool toStdout = plan.Where == OutputPlan::Kind::Stdout;
    if (toStdout && (opts.RawPcm || plan.Type == FileType::Wav)) return StreamSong(song, input, opts, stop);
    // A FLAC file on standard output is made in the temporary folder first and copied once
    // complete: its header is written last.
    const fs::path file =
        toStdout ? fs::temp_directory_path() / (std::string("ymplay-stdout") + FileTypeEnding(plan.Type)) : output;
    if (!toStdout)
        if (std::optional<Conversion> problem = MakeFolderFor(output, plan)) return *problem;

    AudioFile::Format format{plan.Type, opts.Bits, opts.Channels, static_cast<int>(opts.SampleRate)};
    format.MaxFrames = song.Span.SamplesAtMost;
    format.FlacLevel = opts.FlacLevel.value_or(AudioFile::Format::DefaultFlacLevel);
    AudioFile::Writer writer;
    std::string error;
    if (!writer.Open(file.string(), format, error, SongTags(song.Facts, input))) return Failed(error);
    const RenderEnd end = RenderSong(
        *song.Engine, song.Span,
        [&](const void* values, std::size_t count) { return writer.Write(values, count, error); }, stop);
    if (end == RenderEnd::Interrupted) {
        writer.Discard();
        return Conversion(Outcome::Interrupted);
    }
    if (end == RenderEnd::WriteFailed) return Failed(error);
    if (!(toStdout ? writer.CommitTo(STDOUT_FILENO, error) : writer.Commit(error, opts.Force))) return Failed(error);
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
