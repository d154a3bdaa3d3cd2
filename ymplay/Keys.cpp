#include "ymplay/Keys.h"

#include <optional>

namespace ymplay {
namespace {

std::optional<Key> PlainKey(char c) {
    switch (c) {
    case ' ':
        return Key::TogglePause;
    case ',':
        return Key::BackShort;
    case '.':
        return Key::ForwardShort;
    case 'n':
    case 'N':
        return Key::Next;
    case 'p':
    case 'P':
    case 'b':
    case 'B':
        return Key::Previous;
    case 'q':
    case 'Q':
        return Key::Quit;
    case '1':
        return Key::ToggleVoiceA;
    case '2':
        return Key::ToggleVoiceB;
    case '3':
        return Key::ToggleVoiceC;
    case '9':
    case '-':
        return Key::VolumeDown;
    case '0':
    case '+':
        return Key::VolumeUp;
    default:
        return std::nullopt;
    }
}

// A whole escape sequence: ESC '[' parameters final, or ESC 'O' final. Modifiers other than
// Shift (Ctrl, Alt) leave the key unanswered, so a chord meant for the terminal does nothing.
std::optional<Key> SequenceKey(const std::string& params, char final) {
    const bool plain = params.empty() || params == "1";
    const bool shift = params == "1;2";
    if (final == 'C') return plain ? std::optional(Key::Forward) : shift ? std::optional(Key::ForwardShort) : std::nullopt;
    if (final == 'D') return plain ? std::optional(Key::Back) : shift ? std::optional(Key::BackShort) : std::nullopt;
    if (final == 'A' && plain) return Key::ForwardLong;
    if (final == 'B' && plain) return Key::BackLong;
    if (final == 'H' && plain) return Key::ToStart;
    if (final == '~' && (params == "1" || params == "7")) return Key::ToStart;
    return std::nullopt;
}

}  // namespace

double SeekSecondsOf(Key key) {
    switch (key) {
    case Key::Back:
        return -10.0;
    case Key::Forward:
        return 10.0;
    case Key::BackShort:
        return -1.0;
    case Key::ForwardShort:
        return 1.0;
    case Key::BackLong:
        return -60.0;
    case Key::ForwardLong:
        return 60.0;
    default:
        return 0.0;
    }
}

std::vector<Key> TakeKeys(std::string& pending) {
    std::vector<Key> keys;
    std::size_t i = 0;
    while (i < pending.size()) {
        if (pending[i] != '\033') {
            if (auto key = PlainKey(pending[i])) keys.push_back(*key);
            ++i;
            continue;
        }
        // ESC [ ... final, or ESC O final; the final byte is 0x40..0x7E.
        if (i + 1 >= pending.size()) break;
        const char kind = pending[i + 1];
        if (kind != '[' && kind != 'O') {
            i += 1;  // a lone Escape press
            continue;
        }
        std::size_t end = i + 2;
        while (end < pending.size() && !(pending[end] >= 0x40 && pending[end] <= 0x7E)) ++end;
        if (end >= pending.size()) break;
        if (auto key = SequenceKey(pending.substr(i + 2, end - i - 2), pending[end])) keys.push_back(*key);
        i = end + 1;
    }
    pending.erase(0, i);
    // Nothing a terminal sends is this long; a stray Escape must not swallow later keys.
    if (pending.size() > 16) pending.clear();
    return keys;
}

}  // namespace ymplay
