#pragma once
// Keys while a song plays: the terminal on standard input is put into a quiet mode (no echo,
// keys delivered at once, Ctrl-C still a signal) and always given back its own settings.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "ymplay/Keys.h"

namespace ymplay {

class KeyInput {
public:
    // Takes over standard input when it is a terminal and ymplay runs in its foreground;
    // otherwise Active() is false and no key is ever read. While it is active, Ctrl-Z gives the
    // terminal its own settings back before ymplay stops, and a continue in the foreground
    // makes it quiet again.
    KeyInput();
    ~KeyInput();
    KeyInput(const KeyInput&) = delete;
    KeyInput& operator=(const KeyInput&) = delete;

    bool Active() const { return Active_; }
    // Waits up to timeoutMs for input (just sleeps when inactive) and returns every key pressed
    // since the last call, so keys never wait in line behind one another.
    std::vector<Key> Wait(int timeoutMs);

private:
    bool Active_ = false;
    bool Handlers_ = false;  // the Ctrl-Z and continue handlers are installed
    std::string Pending;
};

// The terminal a live view is drawn on now (-1: none), and how many lines the view takes from
// the cursor down. Ctrl-Z moves below the view before ymplay stops, so that what the shell prints
// meanwhile comes after it.
void SetViewTerminal(int fd, std::size_t lines);

// The time ymplay spent stopped by Ctrl-Z since the last call.
std::chrono::nanoseconds TakeSuspendedTime();

// Puts back the settings that the current KeyInput saved. Async-signal-safe: a signal handler
// that is about to end the process calls it.
void RestoreTerminalNow();

}  // namespace ymplay
