#include <gtest/gtest.h>

#include "ymplay/Text.h"

using ymplay::ReadableText;

TEST(YmplayText, EightBitTextsBecomeSafeUtf8) {
    struct Case {
        std::string in, utf8, ascii;
    };
    const Case cases[] = {
        {"Plain Title 42", "Plain Title 42", "Plain Title 42"},
        {"K\xF6rper M\xFChle", "K\u00F6rper M\u00FChle", "K?rper M?hle"},  // Latin-1 letters
        {"\x93Night Run\x94 \x96 1991", "\u201CNight Run\u201D \u2013 1991", "?Night Run? ? 1991"},
        {"\x80\x81\x8D\x8F\x90\x9D\x9F", "\u20AC\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u0178", "???????"},
        {"line\r\nbreak\ttab", "line  break tab", "line  break tab"},
        {"\x1B[2Jclear\x07\x7F", "\uFFFD[2Jclear\uFFFD\uFFFD", "?[2Jclear??"},  // no escape reaches the terminal
        {"\xA0\xFF", "\u00A0\u00FF", "??"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadableText(c.in, true), c.utf8) << c.in;
        EXPECT_EQ(ReadableText(c.in, false), c.ascii) << c.in;
    }
}

TEST(YmplayText, CutsByCharactersNotBytes) {
    std::string text = "\u00C5bc\u2013de";
    EXPECT_EQ(ymplay::CutToCharacters(text, 4), "\u00C5bc\u2013");
    EXPECT_EQ(ymplay::CutToCharacters(text, 1), "\u00C5");
    EXPECT_EQ(ymplay::CutToCharacters(text, 0), "");
    EXPECT_EQ(ymplay::CutToCharacters(text, 99), text);
}
