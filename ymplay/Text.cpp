#include "ymplay/Text.h"

#include <langinfo.h>
#include <clocale>
#include <cstdint>
#include <cstring>

namespace ymplay {
namespace {

// Windows-1252 code points of 0x80..0x9F; 0 marks the unassigned codes.
constexpr char16_t Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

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

}  // namespace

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
        if (!utf8 && c >= 0x80) c = '?';
        AppendUtf8(out, c);
    }
    return out;
}

bool LocaleIsUtf8() {
    static const bool utf8 = [] {
        std::setlocale(LC_CTYPE, "");
        const char* codeset = nl_langinfo(CODESET);
        return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }();
    return utf8;
}

std::string CutToCharacters(const std::string& utf8, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && seen++ == count) return utf8.substr(0, i);
    }
    return utf8;
}

}  // namespace ymplay
