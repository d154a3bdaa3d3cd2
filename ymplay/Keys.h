#pragma once
// The keys ymplay answers while a song plays, and how the bytes a terminal sends become them.

#include <string>
#include <vector>

namespace ymplay {

enum class Key {
    TogglePause,
    Back,           // 10 s
    Forward,
    BackShort,      // 1 s
    ForwardShort,
    BackLong,       // 60 s
    ForwardLong,
    ToStart,
    Next,
    Previous,
    ToggleVoiceA,
    ToggleVoiceB,
    ToggleVoiceC,
    VolumeDown,     // 5 percent of full
    VolumeUp,
    Quit,
};

// How far a seek key moves, in seconds (negative: back); 0 for keys that do not seek.
double SeekSecondsOf(Key key);

// Turns the bytes a terminal sends into keys: space, the arrows (either cursor mode; with Shift
// the left and right ones seek 1 s), ',' and '.', Home (every form terminals send), n, p and b,
// q (either case), 1, 2 and 3, 9 and - (volume down), 0 and + (volume up). Other keys and
// escape sequences are skipped. An escape sequence cut off at the end of pending stays there for
// the next call.
std::vector<Key> TakeKeys(std::string& pending);

}  // namespace ymplay
