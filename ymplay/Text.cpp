/*
 * Turns outside bytes into printable text along two paths: ReadableText maps byte by byte through
 * Windows-1252, while DisplayName and EscapeJsonControls decode UTF-8 and write control and
 * reordering characters as escapes. The decoding rests on DecodeUtf8, whose length of 0 marks a
 * position where no valid sequence starts. CutToCharacters, CountCharacters and FitPath measure
 * and shorten finished text by characters, and take it to be valid UTF-8 without checking. The one
 * piece of state is the answer LocaleIsUtf8 remembers.
 */
#include "ymplay/Text.h"

#include <langinfo.h>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ymplay {
namespace {

// Windows-1252 code points of 0x80..0x9F; 0 marks the unassigned codes.
constexpr char16_t Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes one to three bytes, so c must not exceed U+FFFF: a larger value would spill into the
// marker bits of the lead byte. U+2026 becomes E2 80 A6.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at bytes[i], and its code point; 0 when it is not valid.
std::size_t DecodeUtf8(const std::string& bytes, std::size_t i, char32_t& c) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b = at(i);
    if (b < 0x80) {
        c = b;
        return 1;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fall through to the 0 below,
    // as do stray continuation bytes and 0xF5 and up.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;   // overlong
        if (b == 0xED) high = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;   // overlong
        if (b == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // The size test comes first, so a sequence cut off by the end of the text is refused before
    // its second byte is read.
    if (i + length > bytes.size() || at(i + 1) < low || at(i + 1) > high) return 0;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. The loop
    // may still fail with c half built, so c counts only when the length is not 0.
    c = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (at(i + k) & 0x3F);
    }
    return length;
}

// The characters that reorder the text around them: a name holding one could make what the
// terminal shows read differently from the bytes (an "exe.ym" that is really "my.exe").
bool IsBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendEscape(std::string& out, const char* prefix, unsigned value, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "%s%0*X", prefix, digits, value);
    out += text;
}

}  // namespace

std::string DisplayName(const std::string& bytes, bool utf8) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(bytes, i, c);
        if (length == 0) {
            // Just one byte is escaped before decoding starts afresh at the next, so a broken
            // sequence cannot swallow a good character after it.
            AppendEscape(out, "\\x", static_cast<unsigned char>(bytes[i]), 2);
            ++i;
            continue;
        }
        i += length;
        // The order matters: controls and the backslash are caught before plain ASCII is copied,
        // and C1 and bidirectional controls before the '?' case, so they show as escapes whatever
        // utf8 says.
        if (c < 0x20 || c == 0x7F)
            AppendEscape(out, "\\x", static_cast<unsigned>(c), 2);
        else if ((c >= 0x80 && c < 0xA0) || IsBidiControl(c))
            AppendEscape(out, "\\u", static_cast<unsigned>(c), 4);
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x80)
            out += static_cast<char>(c);
        else if (!utf8)
            out += '?';
        else
            out.append(bytes, i - length, length);
    }
    return out;
}

std::string EscapeJsonControls(const std::string& document) {
    std::string out;
    out.reserve(document.size());
    for (std::size_t i = 0; i < document.size();) {
        char32_t c = 0;
        // A byte that does not decode still counts as one, or the loop would never advance.
        const std::size_t length = std::max<std::size_t>(DecodeUtf8(document, i, c), 1);
        if (c == 0x7F || (c >= 0x80 && c < 0xA0) || IsBidiControl(c) || c == 0x2028 || c == 0x2029)
            AppendEscape(out, "\\u", static_cast<unsigned>(c), 4);
        else
            out.append(document, i, length);
        i += length;
    }
    return out;
}

std::string Utf8Of(char32_t c) {
    std::string out;
    AppendUtf8(out, c);
    return out;
}

bool IsValidUtf8(const std::string& bytes) {
    char32_t c;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = DecodeUtf8(bytes, i, c);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string ReadableText(const std::string& bytes, bool utf8) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        char32_t c;
        if (b == '\t' || b == '\r' || b == '\n')
            c = ' ';
        else if (b < 0x20 || b == 0x7F)
            c = 0xFFFD;
        else if (b < 0x7F)
            c = b;
        else if (b < 0xA0)
            c = Cp1252High[b - 0x80] ? Cp1252High[b - 0x80] : 0xFFFD;
        else
            c = b;
        // Comes after the table lookup, so byte 0x85 gives U+2026 or '?', and the U+FFFD marks
        // turn into '?' as well. Either way one byte yields one character.
        if (!utf8 && c >= 0x80) c = '?';
        AppendUtf8(out, c);
    }
    return out;
}

std::string FormatDuration(double seconds) {
    // Rounding to whole hundredths before splitting lets the carry reach the minutes: 59.996 s is
    // 6000 hundredths, shown as "1:00.00" and not "0:60.00". The count is unsigned, so seconds
    // must not be negative.
    auto centis = static_cast<std::uint64_t>(std::llround(seconds * 100.0));
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", static_cast<unsigned long long>(centis / 6000),
                  static_cast<unsigned long long>(centis / 100 % 60), static_cast<unsigned long long>(centis % 100));
    return text;
}

bool LocaleIsUtf8() {
    // setlocale has to run before nl_langinfo, which reports on the current locale. The static
    // makes this happen once; later changes to the environment have no effect.
    static const bool utf8 = [] {
        std::setlocale(LC_CTYPE, "");
        const char* codeset = nl_langinfo(CODESET);
        return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }();
    return utf8;
}

std::string Shown(const std::string& name) { return DisplayName(name, LocaleIsUtf8()); }

std::string CutToCharacters(const std::string& utf8, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && seen++ == count) return utf8.substr(0, i);
    }
    return utf8;
}

std::size_t CountCharacters(const std::string& utf8) {
    std::size_t count = 0;
    for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
    return count;
}

std::string FitPath(const std::string& path, std::size_t count, bool utf8) {
    if (CountCharacters(path) <= count) return path;
    const std::string ellipsis = utf8 ? "\u2026" : "...";
    const std::size_t ellipsisLength = utf8 ? 1 : 3;
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Drop leading folders one at a time while the rest does not fit beside the ellipsis.
    for (std::size_t from = path.find('/'); from != std::string::npos && from <= slash;
         from = path.find('/', from + 1)) {
        // "music/deep/song.ym" has 18 characters: a count of 14 gives the ellipsis and
        // "/deep/song.ym", 13 gives it with "/song.ym", and 8 leaves the loop for the bare name.
        const std::string rest = path.substr(from);  // from a slash on
        if (ellipsisLength + CountCharacters(rest) <= count) return ellipsis + rest;
    }
    // With no room for a character beside the ellipsis, the name is cut without one. This also
    // keeps the unsigned subtraction below from wrapping.
    if (count <= ellipsisLength) return CutToCharacters(name, count);
    if (CountCharacters(name) <= count) return name;
    return CutToCharacters(name, count - ellipsisLength) + ellipsis;
}

}  // namespace ymplay
