#include "ymplay/Playback.h"

#include <sys/ioctl.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <thread>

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

// A song that has played out is released here, on the controlling thread, as the callback may not.
bool Finished(CYmEngine& engine) { return engine.FinishIfEnded() || !engine.IsPlaying(); }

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

PlayEnd PlayOnDevice(CYmEngine& engine, const Options& opts, const std::string& path, const ProgressStyle& style,
                     std::FILE* progress, const std::atomic<bool>* stop, std::string& error, const KeySource& keys) {
    using SteadyClock = std::chrono::steady_clock;
    const OutputSpan span = engine.Plan();
    const SongFacts facts = engine.Facts();
    const double rate = span.Rate;
    const double total = static_cast<double>(span.Length) / rate;
    const auto seekStep = static_cast<std::uint64_t>(SeekSeconds * rate);
    PlayEnd end = PlayEnd::Finished;

    // The device plays from sample `from` since `began`, unless paused or stopped there.
    std::uint64_t from = span.Start;
    SteadyClock::time_point began;
    bool paused = false, stopped = false;
    auto position = [&] {
        if (paused || stopped) return from;
        const double played = std::chrono::duration<double>(SteadyClock::now() - began).count() * rate;
        return std::min(from + static_cast<std::uint64_t>(played), span.Length);
    };
    // Every start replays the song silently up to `at` from a fresh chip, so a seek sounds
    // exactly as if the song had played through to there.
    auto startAt = [&](std::uint64_t at) {
        engine.Stop();
        engine.RestartNoise();
        from = at;
        paused = false;
        engine.Play(at);
        began = SteadyClock::now();
        TakeSuspendedTime();  // a stop before this start does not count
    };
    auto show = [&](bool last) {
        const double seconds = static_cast<double>(position()) / rate;
        // The terminal may be resized while the song plays.
        std::size_t width = style.Width;
        if (winsize size{}; style.Terminal && ioctl(fileno(progress), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            width = size.ws_col;
        std::string line = ProgressLine(facts, path, std::min(seconds, total), total, opts.Loop || opts.Loops,
                                        style.Utf8, style.Terminal ? width : 0, paused);
        if (style.Terminal)
            std::fprintf(progress, "\r%s\033[K%s", line.c_str(), last ? "\n" : "");
        else
            std::fprintf(progress, "%s\n", line.c_str());
        std::fflush(progress);
    };

    try {
        startAt(span.Start);
        SteadyClock::time_point lastPlain = SteadyClock::now();
        show(false);
        bool done = false;
        while (!done) {
            const std::vector<Key> pressed =
                keys ? keys(50) : (std::this_thread::sleep_for(std::chrono::milliseconds(50)), std::vector<Key>{});
            if (stop && *stop) {
                end = PlayEnd::Interrupted;
                break;
            }
            // Time stopped by Ctrl-Z is not song time: nothing new reached the device meanwhile.
            if (const auto suspended = TakeSuspendedTime(); !paused && !stopped)
                began += std::chrono::duration_cast<SteadyClock::duration>(suspended);
            for (Key key : pressed) {
                const std::uint64_t at = position();
                if (key == Key::TogglePause) {
                    if (paused) {
                        startAt(from);
                    } else {
                        engine.Stop();
                        from = at;
                        paused = true;
                    }
                } else if (key == Key::Back || key == Key::Forward) {
                    const std::uint64_t target = key == Key::Back ? at - std::min(at, seekStep) : at + seekStep;
                    if (target >= span.Length) {
                        // Seeking past the end finishes the song.
                        engine.Stop();
                        from = span.Length;
                        stopped = true;
                        done = true;
                    } else if (paused) {
                        from = target;
                    } else {
                        startAt(target);
                    }
                } else {
                    end = key == Key::Next ? PlayEnd::Skipped : PlayEnd::Quit;
                    done = true;
                }
                if (done) break;
            }
            if (done || (!paused && Finished(engine))) break;
            if (style.Terminal) {
                show(false);
            } else if (SteadyClock::now() - lastPlain >= std::chrono::seconds(10)) {
                lastPlain = SteadyClock::now();
                show(false);
            }
        }
        engine.Stop();
        show(true);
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
    return end;
}

}  // namespace ymplay
