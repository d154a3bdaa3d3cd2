/*
 * Checks how ymplay turns song texts and file names into something a terminal can show.
 * ReadableText takes each byte of a song text as one Windows-1252 character, while DisplayName
 * takes a name as UTF-8 and escapes what is not printable. CutToCharacters and FitPath shorten by
 * characters, not bytes. The bool argument picks UTF-8 output when true and ASCII when false, so
 * the tables hold both results for one input.
 */
#include <gtest/gtest.h>

#include "ymplay/Text.h"

using ymplay::ReadableText;

// Bytes 0x80 to 0x9F follow Windows-1252: 0x93 is a left quote, and the five codes it leaves
// undefined (81, 8D, 8F, 90, 9D) give U+FFFD. Tab, CR and LF become one space each, so \r\n leaves
// two. In ASCII each replaced character is a single question mark.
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
    // Six characters in nine bytes: the first takes two and the dash three, so a cut at 4 keeps
    // seven bytes.
    std::string text = "\u00C5bc\u2013de";
    EXPECT_EQ(ymplay::CutToCharacters(text, 4), "\u00C5bc\u2013");
    EXPECT_EQ(ymplay::CutToCharacters(text, 1), "\u00C5");
    EXPECT_EQ(ymplay::CutToCharacters(text, 0), "");
    EXPECT_EQ(ymplay::CutToCharacters(text, 99), text);
}

TEST(YmplayText, NamesShowAsUtf8WithEveryControlAndInvalidByteEscaped) {
    struct Case {
        std::string in, utf8, ascii;
    };
    const Case cases[] = {
        {"song.ym", "song.ym", "song.ym"},
        {"No\u00EBl.ym", "No\u00EBl.ym", "No?l.ym"},  // UTF-8 stays UTF-8, not read as 1252
        {"\u6CE2\U0001F3B5.ym", "\u6CE2\U0001F3B5.ym", "??.ym"},
        {"a\x1B[31mb\x07\x7F", "a\\x1B[31mb\\x07\\x7F", "a\\x1B[31mb\\x07\\x7F"},  // C0 and DEL
        {"tab\there\nnl", "tab\\x09here\\x0Anl", "tab\\x09here\\x0Anl"},
        {"c1\u0081\u0082\u0094", "c1\\u0081\\u0082\\u0094", "c1\\u0081\\u0082\\u0094"},  // C1 as code points
        {"gnp\u202E.ym", "gnp\\u202E.ym", "gnp\\u202E.ym"},  // bidirectional controls, every one
        {"\u061C\u200E\u200F\u202A\u202B\u202C\u202D", "\\u061C\\u200E\\u200F\\u202A\\u202B\\u202C\\u202D",
         "\\u061C\\u200E\\u200F\\u202A\\u202B\\u202C\\u202D"},
        {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069", "\\u2066\\u2067\\u2068\\u2069"},
        {"\u200D\u2065\u206A\u202F", "\u200D\u2065\u206A\u202F", "????"},  // their neighbours are kept
        {"bad\xFF\xFE", "bad\\xFF\\xFE", "bad\\xFF\\xFE"},
        {"1252 \xEB", "1252 \\xEB", "1252 \\xEB"},                             // a lone Latin-1 byte is not UTF-8
        {"\xC3", "\\xC3", "\\xC3"},                                            // cut-off sequence
        {"\xC0\xAF", "\\xC0\\xAF", "\\xC0\\xAF"},                              // overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},                // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"back\\slash", "back\\\\slash", "back\\\\slash"},                     // so every escape reads back
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ymplay::DisplayName(c.in, true), c.utf8) << c.in;
        EXPECT_EQ(ymplay::DisplayName(c.in, false), c.ascii) << c.in;
        EXPECT_TRUE(ymplay::IsValidUtf8(ymplay::DisplayName(c.in, true)));
    }
    EXPECT_TRUE(ymplay::IsValidUtf8("No\u00EBl \U0001F3B5"));
    // 0xEB opens a three-byte sequence, but the l after it is no continuation byte.
    EXPECT_FALSE(ymplay::IsValidUtf8("No\xEBl"));
}

// On a narrow terminal the folders give way before the file's name.
TEST(YmplayText, PathsShortenTheirFoldersFirst) {
    struct Case {
        const char* path;
        std::size_t count;
        const char* utf8;
        const char* ascii;
    };
    // The ellipsis costs one character in UTF-8 and three in ASCII, so the two columns can differ
    // at one width. At 9 the UTF-8 form with its ellipsis just fits, the ASCII one would need 11,
    // and the bare name is shown instead. Only when the name itself is too long is its end cut.
    const Case cases[] = {
        {"music/deep/song.ym", 18, "music/deep/song.ym", "music/deep/song.ym"},  // fits
        {"music/deep/song.ym", 17, "\u2026/deep/song.ym", ".../deep/song.ym"},
        {"music/deep/song.ym", 13, "\u2026/song.ym", ".../song.ym"},
        {"music/deep/song.ym", 9, "\u2026/song.ym", "song.ym"},
        {"music/deep/song.ym", 7, "song.ym", "song.ym"},
        {"music/deep/song.ym", 5, "song\u2026", "so..."},
        {"/abs/\u6CE2\u6CE2/x.ym", 9, "\u2026/\u6CE2\u6CE2/x.ym", ".../x.ym"},  // counted in characters
        {"long-name-of-a-song.ym", 10, "long-name\u2026", "long-na..."},
        {"a/b.ym", 1, "b", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + std::to_string(c.count));
        EXPECT_EQ(ymplay::FitPath(c.path, c.count, true), c.utf8);
        EXPECT_EQ(ymplay::FitPath(c.path, c.count, false), c.ascii);
        EXPECT_LE(ymplay::CountCharacters(ymplay::FitPath(c.path, c.count, true)), c.count);
    }
}
