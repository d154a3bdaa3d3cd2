#include "archive/Sniff.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

bool MagicIn(const std::uint8_t* data, std::size_t size, std::initializer_list<const char*> magics) {
    return size >= 4 && std::any_of(magics.begin(), magics.end(),
                                    [&](const char* magic) { return std::memcmp(data, magic, 4) == 0; });
}

std::uint32_t ReadLittleEndian(const std::uint8_t* p, int count) {
    std::uint32_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// A VTX header has only two bytes of magic, so it counts as a song only when the rest of its
// layout holds: a stereo code after the id, and the texts ending inside the file. A clock or frame
// rate the engine cannot play does not make it less of a song: it plays at the defaults.
bool PlausibleVtx(const std::uint8_t* data, std::size_t size) {
    VtxHeader header;
    return HasVtxChipId(data, size) && ReadVtxHeader(data, size, header).empty();
}

}  // namespace

bool HasVtxChipId(const std::uint8_t* data, std::size_t size) {
    // The stereo code after the id tells a VTX from other files that start with "YM" (YM2!, ...).
    if (!data || size < 3 || data[2] > 6) return false;
    const std::string id(reinterpret_cast<const char*>(data), 2);
    return id == "ay" || id == "ym" || id == "AY" || id == "YM";
}

std::string ReadVtxHeader(const std::uint8_t* data, std::size_t size, VtxHeader& header) {
    if (size < VtxHeader::Size)
        return "truncated: VTX header of " + std::to_string(size) + " bytes, " + std::to_string(VtxHeader::Size) +
               " needed";
    header.Id[0] = static_cast<char>(data[0]);
    header.Id[1] = static_cast<char>(data[1]);
    header.Ay = data[0] == 'a' || data[0] == 'A';
    header.Stereo = data[2];
    header.LoopFrame = static_cast<std::uint16_t>(ReadLittleEndian(data + 3, 2));
    header.Clock = ReadLittleEndian(data + 5, 4);
    header.FrameRate = data[9];
    header.Year = static_cast<std::uint16_t>(ReadLittleEndian(data + 10, 2));
    header.UnpackedSize = ReadLittleEndian(data + 12, 4);
    header.TextCount = data[0] == 'a' || data[0] == 'y' ? 5 : 2;
    std::size_t pos = VtxHeader::Size;
    for (int t = 0; t < header.TextCount; ++t) {
        const void* end = pos < size ? std::memchr(data + pos, 0, size - pos) : nullptr;
        if (!end)
            return "truncated: the VTX texts (" + std::string(header.TextCount == 5 ? "title, author, program, tracker, comment" : "title, author") +
                   ") are not all ended inside the file";
        header.TextStart[t] = pos;
        pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - data) + 1;
    }
    header.DataStart = pos;
    return {};
}

bool HasPsgMagic(const std::uint8_t* data, std::size_t size) {
    return data && size >= 4 && std::memcmp(data, "PSG\x1A", 4) == 0;
}

ContentKind SniffContent(const std::uint8_t* data, std::size_t size) {
    if (!data) return ContentKind::Other;
    if (size >= 7 && data[2] == '-' && data[3] == 'l' && (data[4] == 'h' || data[4] == 'z') && data[6] == '-')
        return ContentKind::LhaArchive;
    if (MagicIn(data, size, {"YM2!", "YM3!", "YM3b", "YM5!", "YM6!"})) return ContentKind::Song;
    if (MagicIn(data, size, {"YM4!", "YMT1", "YMT2", "MIX1"})) return ContentKind::UnplayedSong;
    if (HasPsgMagic(data, size) || PlausibleVtx(data, size)) return ContentKind::Song;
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
