/*
 * Feeds terminal bytes to TakeKeys and checks two results: the keys returned and what remains in
 * the caller's string. TakeKeys edits that string in place, so an unfinished escape sequence stays
 * there and the next read is appended to it.
 */
#include <gtest/gtest.h>

#include "ymplay/Keys.h"

using ymplay::Key;

TEST(YmplayKeys, TerminalBytesBecomeKeys) {
    struct Case {
        std::string bytes;
        std::vector<Key> keys;
        std::string left;  // kept for the next read
    };
    const Case cases[] = {
        {" ", {Key::TogglePause}, ""},
        {"nNqQ", {Key::Next, Key::Next, Key::Quit, Key::Quit}, ""},
        {"pPbB", {Key::Previous, Key::Previous, Key::Previous, Key::Previous}, ""},
        {"123", {Key::ToggleVoiceA, Key::ToggleVoiceB, Key::ToggleVoiceC}, ""},
        {",.", {Key::BackShort, Key::ForwardShort}, ""},
        {"\033[C\033[D\033[A\033[B", {Key::Forward, Key::Back, Key::ForwardLong, Key::BackLong}, ""},
        {"\033OC\033OD\033OA\033OB", {Key::Forward, Key::Back, Key::ForwardLong, Key::BackLong}, ""},  // application mode
        {"\033[1;2C\033[1;2D", {Key::ForwardShort, Key::BackShort}, ""},  // with Shift
        {"\033[H\033OH\033[1~\033[7~", {Key::ToStart, Key::ToStart, Key::ToStart, Key::ToStart}, ""},
        // Other keys, Ctrl and Alt chords, End, and keys this player leaves alone.
        {"x\033[1;5C\033[1;3D\033[1;5A\033[F\033[4~\033[2~78= ", {Key::TogglePause}, ""},
        {"9-0+", {Key::VolumeDown, Key::VolumeDown, Key::VolumeUp, Key::VolumeUp}, ""},
        {"\033", {}, "\033"},  // the rest of the sequence comes later
        {"\033[", {}, "\033["},
        {"\033[1;", {}, "\033[1;"},
        {"\033x ", {Key::TogglePause}, ""},  // a lone Escape press
        {"\033[" + std::string(20, '1'), {}, ""},
    };
    for (const Case& c : cases) {
        // TakeKeys changes its argument, so it gets a copy; c.bytes is still needed for the
        // failure messages.
        std::string pending = c.bytes;
        EXPECT_EQ(ymplay::TakeKeys(pending), c.keys) << c.bytes;
        EXPECT_EQ(pending, c.left) << c.bytes;
    }
    // "\033[1;" has no key in it yet and stays in split. With "2D" added it is Left with Shift,
    // one BackShort. Were the unfinished bytes dropped, the 2 would count as ToggleVoiceB.
    std::string split = "\033[1;";
    ymplay::TakeKeys(split);
    split += "2D";
    EXPECT_EQ(ymplay::TakeKeys(split), std::vector<Key>{Key::BackShort});
}
