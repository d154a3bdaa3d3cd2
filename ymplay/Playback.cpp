#include "ymplay/Playback.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <numeric>
#include <optional>
#include <random>
#include <thread>

#include "platform/WaveOut.h"
#include "ymplay/PausedDevice.h"
#include "ymplay/SongFile.h"
#include "ymplay/Terminal.h"
#include "ymplay/Playlist.h"
#include "ymplay/Text.h"
#include "ymplay/View.h"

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

std::string ProgressLine(const SongFacts& facts, const std::string& path, double elapsed, std::optional<double> total,
                         bool looping, bool utf8, std::size_t width, bool paused, const std::string& listedTitle) {
    std::string title = listedTitle.empty() ? ReadableText(facts.Title, utf8) : DisplayName(listedTitle, utf8);
    if (title.find_first_not_of(' ') == std::string::npos)
        title = DisplayName(std::filesystem::path(path).filename().string(), utf8);
    std::string author = ReadableText(facts.Author, utf8);
    std::string head = title;
    if (author.find_first_not_of(' ') != std::string::npos) head += " - " + author;
    const std::string time = total ? Clock(elapsed) + " / " + Clock(*total) : Clock(elapsed);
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

// The engine's volume V gives the gain 2^(V/255) - 1; the keys step that gain.
double GainPercent(std::uint8_t volume) { return 100.0 * (std::exp2(volume / 255.0) - 1.0); }

}  // namespace

std::uint8_t VolumeAfter(std::uint8_t volume, bool up) {
    // Steps of 5 percent of full gain. A volume rounds to the setting nearest its step, so a gain
    // within half a percent of a step counts as on it.
    const double percent = GainPercent(volume);
    double step = up ? std::floor((percent + 0.5) / 5.0) + 1.0 : std::ceil((percent - 0.5) / 5.0) - 1.0;
    step = std::clamp(step, 0.0, 20.0);
    return static_cast<std::uint8_t>(std::lround(255.0 * std::log2(1.0 + step / 20.0)));
}

int VolumePercent(std::uint8_t volume) { return static_cast<int>(std::lround(GainPercent(volume))); }

namespace {

// One song on the device: where it is, what the keys do to it and the lines that show it.
class PlayingSong {
public:
    PlayingSong(CYmEngine& engine, const Options& opts, const std::string& path, const ProgressStyle& style,
                std::FILE* progress, Listener& listener)
        : Engine(engine),
          Span(engine.Plan()),
          Facts(engine.Facts()),
          Path(path),
          FileName(DisplayName(std::filesystem::path(path).filename().string(), style.Utf8)),
          Style(style),
          Out(progress),
          You(listener),
          Block(progress),
          Looping(opts.Loop || opts.Loops),
          Endless(opts.Loop && !Span.End),
          Rate(Span.Rate),
          Total(static_cast<double>(Span.Length) / Rate),
          From(Span.Start) {}

    void Start() {
        Engine.SetVoiceMask(You.Voices);
        if (You.Volume) Engine.SetVolume(*You.Volume);
        StartAt(Span.Start);
        LastPlain = SteadyClock::now();
    }

    // Time stopped by Ctrl-Z is not song time: nothing new reached the device meanwhile.
    void LeaveOutSuspendedTime() {
        if (const auto suspended = TakeSuspendedTime(); !Paused && !Stopped)
            Began += std::chrono::duration_cast<SteadyClock::duration>(suspended);
    }

    // Answers every key pressed since the last look at once: seeks add up to one move, and the
    // device restarts once for all of them. An end when a key ends the song; the keys after that
    // one are left to the next song.
    std::optional<PlayEnd> Press(const std::vector<Key>& pressed) {
        std::uint64_t target = Position();
        bool restart = false;
        for (std::size_t k = 0; k < pressed.size(); ++k) {
            const Key key = pressed[k];
            std::optional<PlayEnd> end;
            if (const double seconds = SeekSecondsOf(key); seconds != 0.0) {
                const auto step = static_cast<std::uint64_t>(std::abs(seconds) * Rate);
                target = seconds < 0 ? target - std::min(target, step) : target + step;
                restart = true;
                if (!Endless && target >= Span.Length) {
                    // Seeking past the end finishes the song.
                    Engine.Stop();
                    From = Span.Length;
                    Stopped = true;
                    end = PlayEnd::Finished;
                }
            } else {
                switch (key) {
                case Key::ToStart:
                    target = 0;
                    restart = true;
                    break;
                case Key::TogglePause:
                    if (!Paused) Engine.Stop();
                    From = target;
                    Paused = !Paused;
                    restart = !Paused;
                    break;
                case Key::ToggleVoiceA:
                case Key::ToggleVoiceB:
                case Key::ToggleVoiceC:
                    You.Voices ^= 1u << (key == Key::ToggleVoiceA ? 0 : key == Key::ToggleVoiceB ? 1 : 2);
                    Engine.SetVoiceMask(You.Voices);
                    // What the device holds already was rendered with the voices as they were.
                    restart = true;
                    break;
                case Key::VolumeDown:
                case Key::VolumeUp:
                    You.Volume = VolumeAfter(Engine.VolumeLevel(), key == Key::VolumeUp);
                    Engine.SetVolume(*You.Volume);
                    // What the device holds already was rendered at the volume as it was.
                    restart = true;
                    break;
                case Key::Next:
                    end = PlayEnd::Skipped;
                    break;
                case Key::Previous:
                    end = PlayEnd::Previous;
                    break;
                default:
                    end = PlayEnd::Quit;
                    break;
                }
            }
            if (end) {
                You.Unanswered.assign(pressed.begin() + static_cast<std::ptrdiff_t>(k + 1), pressed.end());
                return end;
            }
        }
        if (restart) {
            if (Paused)
                From = target;
            else
                StartAt(target);
        }
        // A paused song keeps the device, fed silence, so that losing it shows as while playing.
        if (Paused && !Held) Held.emplace(Engine.OutputRate(), Engine.OutputBits(), Engine.OutputChannels());
        return std::nullopt;
    }

    bool DeviceLost(std::string& reason) const {
        return Engine.DeviceLost(&reason) || (Held && (!Held->Open(&reason) || Held->Lost(&reason)));
    }

    // A song that has played out is released here, on the controlling thread, as the callback may not.
    bool Ended() { return !Paused && (Engine.FinishIfEnded() || !Engine.IsPlaying()); }

    // The view and progress line: redrawn in place on a terminal, else a plain line every ten seconds.
    void Show() {
        if (Style.Terminal) {
            Draw(false);
        } else if (SteadyClock::now() - LastPlain >= std::chrono::seconds(10)) {
            LastPlain = SteadyClock::now();
            Draw(false);
        }
    }
    // The last draw leaves the progress line alone on the screen.
    void Draw(bool last) {
        if (Style.Quiet) return;
        const std::vector<std::string> lines = Lines();
        if (!Style.Terminal) {
            std::fprintf(Out, "%s\n", lines.back().c_str());
            std::fflush(Out);
        } else if (last) {
            Block.Finish(lines.back());
        } else {
            Block.Draw(lines);
        }
    }

private:
    using SteadyClock = std::chrono::steady_clock;

    CYmEngine& Engine;
    const OutputSpan Span;
    const SongFacts Facts;
    const std::string& Path;
    const std::string FileName;
    const ProgressStyle& Style;
    std::FILE* Out;
    Listener& You;
    LiveBlock Block;
    const bool Looping;
    const bool Endless;  // loops until a key ends it
    const double Rate;
    const double Total;
    // The device plays from sample From since Began, unless paused or stopped there.
    std::uint64_t From;
    SteadyClock::time_point Began;
    SteadyClock::time_point LastPlain;
    bool Paused = false, Stopped = false;
    std::optional<PausedDevice> Held;  // while paused

    std::uint64_t Position() const {
        if (Paused || Stopped) return From;
        const double played = std::chrono::duration<double>(SteadyClock::now() - Began).count() * Rate;
        const std::uint64_t at = From + static_cast<std::uint64_t>(played);
        return Endless ? at : std::min(at, Span.Length);
    }

    // The live view's lines when the terminal has room for them, then the progress line.
    std::vector<std::string> Lines() const {
        const std::uint64_t at = Position();
        // The terminal may be resized while the song plays.
        std::size_t width = Style.Width, rows = 0;
        if (winsize size{}; Style.Terminal && ioctl(fileno(Out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
            width = size.ws_col;
            rows = size.ws_row;
        }
        std::vector<std::string> lines;
        if (Style.Terminal && Style.View && width >= ViewMinColumns && rows >= ViewMinRows) {
            lines = ChipLines(Engine.View(at), You.Voices, Style.Utf8, width);
            // The volume first: a narrow terminal cuts the name.
            std::string place = "vol " + std::to_string(VolumePercent(Engine.VolumeLevel())) + "%  ";
            if (Style.Count > 1) place += std::to_string(Style.Number) + " of " + std::to_string(Style.Count) + "  ";
            place += FileName;
            lines.push_back(CutToCharacters(place, width - 1));
        }
        const double seconds = static_cast<double>(at) / Rate;
        lines.push_back(ProgressLine(Facts, Path, Endless ? seconds : std::min(seconds, Total),
                                     Endless ? std::nullopt : std::optional(Total), Looping, Style.Utf8,
                                     Style.Terminal ? width : 0, Paused, Style.Title));
        return lines;
    }

    // Every start goes to `at` as if the song had played through to there.
    void StartAt(std::uint64_t at) {
        Engine.Stop();
        Held.reset();
        From = at;
        Paused = false;
        Engine.Play(at);
        Began = SteadyClock::now();
        TakeSuspendedTime();  // a stop before this start does not count
    }
};

// Plays until the song ends, a key ends it, stop is set or the device is lost (lost receives why).
PlayEnd PlayUntilEnd(PlayingSong& song, const std::atomic<bool>* stop, Listener& you, std::string& lost) {
    song.Start();
    song.Draw(false);
    for (;;) {
        // Keys left over from the last song come first, and are answered without waiting.
        std::vector<Key> pressed = std::move(you.Unanswered);
        you.Unanswered.clear();
        if (you.Keys) {
            const std::vector<Key> more = you.Keys(pressed.empty() ? 50 : 0);
            pressed.insert(pressed.end(), more.begin(), more.end());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (stop && *stop) return PlayEnd::Interrupted;
        if (song.DeviceLost(lost)) return PlayEnd::DeviceLost;
        song.LeaveOutSuspendedTime();
        if (!pressed.empty())
            if (const std::optional<PlayEnd> end = song.Press(pressed)) return *end;
        if (song.Ended()) return PlayEnd::Finished;
        song.Show();
    }
}

}  // namespace

PlayEnd PlayOnDevice(CYmEngine& engine, const Options& opts, const std::string& path, const ProgressStyle& style,
                     std::FILE* progress, const std::atomic<bool>* stop, std::string& error, Listener* listener) {
    Listener alone;
    Listener& you = listener ? *listener : alone;
    std::optional<PlayingSong> song;
    try {
        song.emplace(engine, opts, path, style, progress, you);
        const PlayEnd end = PlayUntilEnd(*song, stop, you, error);
        engine.Stop();
        song->Draw(true);
        return end;
    } catch (const std::exception& e) {
        error = OneLine(e.what());
        try {
            engine.Stop();
        } catch (const std::exception&) {
            // The first failure is the one worth reporting.
        }
        if (song && style.Terminal) song->Draw(true);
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

// A seed for a shuffle the user did not fix.
std::uint64_t RandomSeed() {
    std::random_device device;
    return std::uint64_t{device()} << 32 | device();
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
    ProgressStyle style = StyleOf(reporter.PlayingLine(), reporter.Utf8());
    style.View = !opts.NoView;
    style.Quiet = opts.Quiet;
    // Keys are read only while songs play; the terminal gets its settings back on every way out.
    KeyInput keys;
    // Voices turned off stay off for the next songs; --mute and --solo choose them at first.
    Listener listener;
    listener.Voices = HeardVoices(opts);
    if (keys.Active()) listener.Keys = [&](int timeoutMs) { return keys.Wait(timeoutMs); };

    std::vector<std::size_t> order(songs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (opts.Shuffle) order = ShuffledOrder(order.size(), opts.Seed ? *opts.Seed : RandomSeed());
    Playlist list(std::move(order), opts.Repeat);
    style.Count = list.Count();

    int status = 0;
    std::size_t refusedInARow = 0;
    PlayEnd end = PlayEnd::Finished;
    for (; !list.Done(); end == PlayEnd::Previous ? list.Previous() : list.Next()) {
        end = PlayEnd::Finished;
        if (stop) break;
        // A list repeated forever whose every file is refused would never end.
        if (refusedInARow == list.Count()) break;
        const PreparedSong song = PrepareSong(songs[list.Song()], opts, Purpose::Output);
        for (const std::string& warning : song.Warnings) reporter.Warning(song.Path, warning);
        if (song.Refused()) {
            reporter.Refused(song.Path, song.Refusal);
            status = 1;
            ++refusedInARow;
            continue;
        }
        refusedInARow = 0;
        std::string error;
        style.Number = list.Number();
        style.Title = song.ListTitle;  // a playlist's #EXTINF title, shown in place of the song's own
        end = PlayOnDevice(*song.Engine, opts, song.Path, style, reporter.PlayingLine(), &stop, error, &listener);
        if (end == PlayEnd::DeviceLost) {
            // Whatever follows would play into nothing.
            reporter.Problem("the sound device was lost (" + error + ")");
            return 1;
        }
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
