#include "ymplay/Playback.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <thread>

#include "ymplay/SongFile.h"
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
bool Finished(CYmEngine& engine) { return engine.FinishIfEnded() || !engine.Playing; }

}  // namespace

std::string ProgressLine(const CYmEngine& engine, const std::string& path, double elapsed, double total, bool looping,
                         bool utf8) {
    std::string title = ReadableText(engine.Song->Title, utf8);
    if (title.find_first_not_of(' ') == std::string::npos)
        title = ReadableText(std::filesystem::path(path).filename().string(), utf8);
    std::string author = ReadableText(engine.Song->Author, utf8);
    std::string line = title;
    if (author.find_first_not_of(' ') != std::string::npos) line += " - " + author;
    line += "  " + Clock(elapsed) + " / " + Clock(total);
    if (looping) line += "  (looping)";
    return line;
}

PlayEnd PlayOnDevice(CYmEngine& engine, const Options& opts, const std::string& path, const ProgressStyle& style,
                     std::FILE* progress, const std::atomic<bool>* stop, std::string& error) {
    using SteadyClock = std::chrono::steady_clock;
    const double total = PlaySeconds(engine, opts);
    const double limit = opts.SampleLimit ? static_cast<double>(*opts.SampleLimit) / OutputRate : -1.0;
    PlayEnd end = PlayEnd::Finished;

    auto show = [&](double elapsed, bool last) {
        std::string line = ProgressLine(engine, path, std::min(elapsed, total), total, opts.Loop, style.Utf8);
        if (style.Terminal) {
            if (style.Width > 1) line = CutToCharacters(line, style.Width - 1);
            std::fprintf(progress, "\r%s\033[K%s", line.c_str(), last ? "\n" : "");
        } else {
            std::fprintf(progress, "%s\n", line.c_str());
        }
        std::fflush(progress);
    };

    try {
        const SteadyClock::time_point start = SteadyClock::now();
        engine.Play();
        double lastPlain = 0.0;
        show(0.0, false);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
            if (stop && *stop) {
                end = PlayEnd::Interrupted;
                break;
            }
            if ((limit > 0 && elapsed >= limit) || Finished(engine)) break;
            if (style.Terminal)
                show(elapsed, false);
            else if (elapsed - lastPlain >= 10.0) {
                lastPlain = elapsed;
                show(elapsed, false);
            }
        }
        engine.Stop();
        show(std::chrono::duration<double>(SteadyClock::now() - start).count(), true);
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
