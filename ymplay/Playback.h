#pragma once
// Playing: prepared songs on the default sound device, one after the other, with a progress line.

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "player/CYmPlayer.h"
#include "ymplay/Collection.h"
#include "ymplay/Options.h"
#include "ymplay/Reporter.h"
#include "ymplay/Terminal.h"

namespace ymplay {

// Finished: played to its end (or seeked past it); Skipped: n; Previous: p or b; Quit: q;
// Interrupted: a stop signal; DeviceFailed: a device call failed; DeviceLost: the device went away
// while the song played (its sound server quit).
enum class PlayEnd { Finished, Skipped, Previous, Quit, Interrupted, DeviceFailed, DeviceLost };

// Waits up to the given milliseconds for keys and returns those pressed.
using KeySource = std::function<std::vector<Key>(int timeoutMs)>;

struct ProgressStyle {
    bool Terminal = false;  // update one line in place; otherwise print plain lines
    bool Utf8 = true;
    std::size_t Width = 80;  // characters the line may take on a terminal
    bool View = false;       // the live view above the line, on a terminal large enough
    bool Quiet = false;      // -q: neither view nor line; the keys still work
    std::size_t Number = 1, Count = 1;  // the song's place in the list
    std::string Title;                  // the title the list gives the song, if any
};

// The progress line: title (or the file name), author, elapsed and total time, looping or paused.
// Without a total (a song that loops until q) the elapsed time stands alone. With a width (a
// terminal's columns) it fits in width - 1 characters: the title is cut first, the time stays
// visible. A listed title (a playlist's, outside text shown as DisplayName shows it) stands in
// place of the song's own.
std::string ProgressLine(const SongFacts& facts, const std::string& path, double elapsed, std::optional<double> total,
                         bool looping, bool utf8, std::size_t width = 0, bool paused = false,
                         const std::string& listedTitle = {});

// The volume keys' steps: the engine's volume (0..255, the gain 2^(V/255) - 1) one step of 5
// percent of full gain up or down, from 0 to 100 percent; a volume between two steps goes to the
// next one in that direction.
std::uint8_t VolumeAfter(std::uint8_t volume, bool up);
// The volume as the view shows it: its gain in percent of full.
int VolumePercent(std::uint8_t volume);

// What the listener does while songs play, carried from one song to the next.
struct Listener {
    KeySource Keys;                          // none: no key is read
    unsigned Voices = CYmEngine::AllVoices;  // the voices heard (bit 0 A, 1 B, 2 C); 1, 2 and 3 toggle them
    std::optional<std::uint8_t> Volume;      // set by the volume keys; until then each song's own setting
    std::vector<Key> Unanswered;             // pressed after the key that ended the last song
};

// Plays the part of the song that ApplyOptions planned until it ends, stop is set or a key ends it
// (a song that loops with no length set plays until a key ends it); the listener's keys, when
// given, pause, seek, turn voices off and on, change the volume, skip or quit. Always leaves the
// device released. error receives the device's message on DeviceFailed, and why it was lost on
// DeviceLost (noticed within a look at the keys, a twentieth of a second, paused or not: a paused
// song holds the device with silence).
PlayEnd PlayOnDevice(CYmEngine& engine, const Options& opts, const std::string& path, const ProgressStyle& style,
                     std::FILE* progress, const std::atomic<bool>* stop, std::string& error,
                     Listener* listener = nullptr);

// The playing consumer: each song prepared and played in turn, the keys read from a terminal.
// A stop, q or a failed or lost device ends it. Returns 0, or 1 when a file was refused or the device
// failed or was lost.
int PlayAll(const std::vector<SongInput>& songs, const Options& opts, Reporter& reporter,
            const std::atomic<bool>& stop);

}  // namespace ymplay
