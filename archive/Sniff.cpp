#include "archive/Sniff.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

bool MagicIn(const std::uint8_t* data, std::size_t size, std::initializer_list<const char*> magics) {
    return size >= 4 && std::any_of(magics.begin(), magics.end(),
                                    [&](const char* magic) { return std::memcmp(data, magic, 4) == 0; });
}

}  // namespace

ContentKind SniffContent(const std::uint8_t* data, std::size_t size) {
    if (!data) return ContentKind::Other;
    if (size >= 7 && data[2] == '-' && data[3] == 'l' && (data[4] == 'h' || data[4] == 'z') && data[6] == '-')
        return ContentKind::LhaArchive;
    if (MagicIn(data, size, {"YM2!", "YM3!", "YM3b", "YM5!", "YM6!"})) return ContentKind::Song;
    if (MagicIn(data, size, {"YM4!", "YMT1", "YMT2", "MIX1"})) return ContentKind::UnplayedSong;
    return ContentKind::Other;
}

std::string PrintableBytes(const std::uint8_t* data, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] >= 0x20 && data[i] < 0x7F && data[i] != '"' && data[i] != '\\') {
            out += static_cast<char>(data[i]);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[data[i] >> 4];
            out += hex[data[i] & 15];
        }
    }
    return out;
}
