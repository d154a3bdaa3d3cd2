#pragma once
// Playing a loaded song on the default sound device with a progress line.

#include <atomic>
#include <cstdio>
#include <string>

#include "player/CYmPlayer.h"
#include "ymplay/Options.h"

namespace ymplay {

enum class PlayEnd { Finished, Interrupted, DeviceFailed };

struct ProgressStyle {
    bool Terminal = false;  // update one line in place; otherwise print plain lines
    bool Utf8 = true;
    std::size_t Width = 80;  // characters the line may take on a terminal
};

// The progress line: title (or the file name), author, elapsed and total time, looping or not.
std::string ProgressLine(const CYmEngine& engine, const std::string& path, double elapsed, double total, bool looping,
                         bool utf8);

// Plays until the song ends, the --seconds limit passes (wall-clock time) or stop is set; always
// leaves the device released. error receives the device's message on DeviceFailed.
PlayEnd PlayOnDevice(CYmEngine& engine, const Options& opts, const std::string& path, const ProgressStyle& style,
                     std::FILE* progress, const std::atomic<bool>* stop, std::string& error);

}  // namespace ymplay
