#include <gtest/gtest.h>

#include "ymplay/Terminal.h"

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
        {"\033[C\033[D", {Key::Forward, Key::Back}, ""},
        {"\033OC\033OD", {Key::Forward, Key::Back}, ""},  // application cursor mode
        {"x\033[A\033[1;5C7 ", {Key::TogglePause}, ""},   // other keys and modified arrows
        {"\033", {}, "\033"},                             // the rest of the sequence comes later
        {"\033[", {}, "\033["},
        {"\033x ", {Key::TogglePause}, ""},  // a lone Escape press
        {"\033[" + std::string(20, '1'), {}, ""},
    };
    for (const Case& c : cases) {
        std::string pending = c.bytes;
        EXPECT_EQ(ymplay::TakeKeys(pending), c.keys) << c.bytes;
        EXPECT_EQ(pending, c.left) << c.bytes;
    }
    std::string split = "\033[";
    ymplay::TakeKeys(split);
    split += "D";
    EXPECT_EQ(ymplay::TakeKeys(split), std::vector<Key>{Key::Back});
}
