#include "ymplay/Playback.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/WaveOut.h"
#include "ymplay/SongFile.h"
#include "ymplay/Terminal.h"
#include "ymplay/Text.h"

namespace ymplay {
namespace {

std::string Clock(double seconds) {
    auto whole = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

// Device messages carry a line break between the failing step and the platform's text.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    std::string out;
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return out;
}

}  // namespace

std::string ProgressLine(const SongFacts& facts, const std::string& path, double elapsed, double total, bool looping,
                         bool utf8, std::size_t width, bool paused) {
    std::string title = ReadableText(facts.Title, utf8);
    if (title.find_first_not_of(' ') == std::string::npos)
        title = DisplayName(std::filesystem::path(path).filename().string(), utf8);
    std::string author = ReadableText(facts.Author, utf8);
    std::string head = title;
    if (author.find_first_not_of(' ') != std::string::npos) head += " - " + author;
    const std::string time = Clock(elapsed) + " / " + Clock(total);
    std::string state;
    if (looping) state += "  (looping)";
    if (paused) state += "  (paused)";
    if (width == 0) return head + "  " + time + state;

    // The last column stays free so the cursor never wraps. The time is kept whole as long as
    // it fits; the title and author give way first, then the state.
    const std::size_t room = width > 1 ? width - 1 : 1;
    if (time.size() > room) return Clock(elapsed).substr(0, room);
    std::string tail = time + state;
    if (tail.size() > room) tail = time;
    // A title of fewer than four characters tells nothing.
    if (tail.size() + 2 + 4 > room) return tail;
    const std::size_t headRoom = room - tail.size() - 2;
    head = CutToCharacters(head, headRoom);
    return head + "  " + tail;
}

namespace {

// One song on the device: where it is, what the keys do to it and the line that shows it.
class PlayingSong {
public:
    PlayingSong(CYmEngine& engine, const Options& opts, const std::string& path, const ProgressStyle& style,
                std::FILE* progress)
        : Engine(engine),
          Span(engine.Plan()),
          Facts(engine.Facts()),
          Path(path),
          Style(style),
          Out(progress),
          Looping(opts.Loop || opts.Loops),
          Rate(Span.Rate),
          Total(static_cast<double>(Span.Length) / Rate),
          SeekStep(static_cast<std::uint64_t>(SeekSeconds * Rate)),
          From(Span.Start) {}

    void Start() {
        StartAt(Span.Start);
        LastPlain = SteadyClock::now();
    }

    // Time stopped by Ctrl-Z is not song time: nothing new reached the device meanwhile.
    void LeaveOutSuspendedTime() {
        if (const auto suspended = TakeSuspendedTime(); !Paused && !Stopped)
            Began += std::chrono::duration_cast<SteadyClock::duration>(suspended);
    }

    // What a key does; an end when it ends the song.
    std::optional<PlayEnd> Press(Key key) {
        const std::uint64_t at = Position();
        switch (key) {
        case Key::TogglePause:
            if (Paused) {
                StartAt(From);
            } else {
                Engine.Stop();
                From = at;
                Paused = true;
            }
            return std::nullopt;
        case Key::Back:
        case Key::Forward:
            return Seek(key == Key::Back ? at - std::min(at, SeekStep) : at + SeekStep);
        case Key::Next:
            return PlayEnd::Skipped;
        case Key::Quit:
            return PlayEnd::Quit;
        }
        return std::nullopt;
    }

    // A song that has played out is released here, on the controlling thread, as the callback may not.
    bool Ended() { return !Paused && (Engine.FinishIfEnded() || !Engine.IsPlaying()); }

    // The progress line: updated in place on a terminal, else a plain line every ten seconds.
    void Show() {
        if (Style.Terminal) {
            Draw(false);
        } else if (SteadyClock::now() - LastPlain >= std::chrono::seconds(10)) {
            LastPlain = SteadyClock::now();
            Draw(false);
        }
    }
    void Draw(bool last) {
        const double seconds = static_cast<double>(Position()) / Rate;
        // The terminal may be resized while the song plays.
        std::size_t width = Style.Width;
        if (winsize size{}; Style.Terminal && ioctl(fileno(Out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            width = size.ws_col;
        const std::string line = ProgressLine(Facts, Path, std::min(seconds, Total), Total, Looping, Style.Utf8,
                                              Style.Terminal ? width : 0, Paused);
        if (Style.Terminal)
            std::fprintf(Out, "\r%s\033[K%s", line.c_str(), last ? "\n" : "");
        else
            std::fprintf(Out, "%s\n", line.c_str());
        std::fflush(Out);
    }

private:
    using SteadyClock = std::chrono::steady_clock;

    CYmEngine& Engine;
    const OutputSpan Span;
    const SongFacts Facts;
    const std::string& Path;
    const ProgressStyle& Style;
    std::FILE* Out;
    const bool Looping;
    const double Rate;
    const double Total;
    const std::uint64_t SeekStep;
    // The device plays from sample From since Began, unless paused or stopped there.
    std::uint64_t From;
    SteadyClock::time_point Began;
    SteadyClock::time_point LastPlain;
    bool Paused = false, Stopped = false;

    std::uint64_t Position() const {
        if (Paused || Stopped) return From;
        const double played = std::chrono::duration<double>(SteadyClock::now() - Began).count() * Rate;
        return std::min(From + static_cast<std::uint64_t>(played), Span.Length);
    }

    // Every start replays the song silently up to `at` from a fresh chip, so a seek sounds
    // exactly as if the song had played through to there.
    void StartAt(std::uint64_t at) {
        Engine.Stop();
        Engine.RestartNoise();
        From = at;
        Paused = false;
        Engine.Play(at);
        Began = SteadyClock::now();
        TakeSuspendedTime();  // a stop before this start does not count
    }

    std::optional<PlayEnd> Seek(std::uint64_t target) {
        if (target >= Span.Length) {
            // Seeking past the end finishes the song.
            Engine.Stop();
            From = Span.Length;
            Stopped = true;
            return PlayEnd::Finished;
        }
        if (Paused)
            From = target;
        else
            StartAt(target);
        return std::nullopt;
    }
};

// Plays until the song ends, a key ends it or stop is set.
PlayEnd PlayUntilEnd(PlayingSong& song, const std::atomic<bool>* stop, const KeySource& keys) {
    song.Start();
    song.Draw(false);
    for (;;) {
        const std::vector<Key> pressed =
            keys ? keys(50) : (std::this_thread::sleep_for(std::chrono::milliseconds(50)), std::vector<Key>{});
        if (stop && *stop) return PlayEnd::Interrupted;
        song.LeaveOutSuspendedTime();
        for (Key key : pressed)
            if (const std::optional<PlayEnd> end = song.Press(key)) return *end;
        if (song.Ended()) return PlayEnd::Finished;
        song.Show();
    }
}

}  // namespace

PlayEnd PlayOnDevice(CYmEngine& engine, const Options& opts, const std::string& path, const ProgressStyle& style,
                     std::FILE* progress, const std::atomic<bool>* stop, std::string& error, const KeySource& keys) {
    try {
        PlayingSong song(engine, opts, path, style, progress);
        const PlayEnd end = PlayUntilEnd(song, stop, keys);
        engine.Stop();
        song.Draw(true);
        return end;
    } catch (const std::exception& e) {
        error = OneLine(e.what());
        try {
            engine.Stop();
        } catch (const std::exception&) {
            // The first failure is the one worth reporting.
        }
        if (style.Terminal) std::fprintf(progress, "\n");
        return PlayEnd::DeviceFailed;
    }
}

namespace {

// Whether the default sound output can be opened at all, asked after playing failed: a missing
// sound server deserves one plain line rather than the device layer's message.
bool SoundOutputPresent() {
    WaveOut::WaveOutCaps caps{};
    return WaveOut::GetDevCaps(WaveOut::WAVE_MAPPER, &caps, sizeof caps) == WaveOut::MMSYSERR_NOERROR;
}

ProgressStyle StyleOf(std::FILE* stream, bool utf8) {
    ProgressStyle style;
    style.Terminal = isatty(fileno(stream));
    style.Utf8 = utf8;
    if (winsize size{}; style.Terminal && ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        style.Width = size.ws_col;
    return style;
}

}  // namespace

int PlayAll(const std::vector<SongInput>& songs, const Options& opts, Reporter& reporter,
            const std::atomic<bool>& stop) {
    const ProgressStyle style = StyleOf(reporter.PlayingLine(), reporter.Utf8());
    // Keys are read only while songs play; the terminal gets its settings back on every way out.
    KeyInput keys;
    int status = 0;
    for (const SongInput& input : songs) {
        if (stop) break;
        const PreparedSong song = PrepareSong(input.Path, opts, Purpose::Output);
        for (const std::string& warning : song.Warnings) reporter.Warning(song.Path, warning);
        if (song.Refused()) {
            reporter.Refused(song.Path, song.Refusal);
            status = 1;
            continue;
        }
        std::string error;
        const PlayEnd end = PlayOnDevice(*song.Engine, opts, song.Path, style, reporter.PlayingLine(), &stop, error,
                                         [&](int timeoutMs) { return keys.Wait(timeoutMs); });
        if (end == PlayEnd::DeviceFailed) {
            // The device, not the file, failed: the next files would fail the same way.
            if (SoundOutputPresent())
                reporter.Refused(song.Path, "sound device: " + error);
            else
                reporter.Problem("no sound output could be opened; is PulseAudio or PipeWire running?");
            return 1;
        }
        if (end == PlayEnd::Quit) break;
    }
    return status;
}

}  // namespace ymplay
