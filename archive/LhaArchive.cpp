#include "archive/LhaArchive.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "archive/CYmDecruncher.h"
#include "archive/LhaBytes.h"
#include "archive/Sniff.h"

namespace Lha {
namespace {

constexpr std::size_t Level2FixedBytes = 26;  // up to and including the first extended header's size

std::string MethodOf(const std::uint8_t* data, std::size_t at) { return PrintableBytes(data + at + 2, 5); }

std::string Invalid(const std::string& method, const char* why = nullptr) {
    return "not a valid " + method + " archive" + (why ? std::string(" (") + why + ")" : std::string());
}

// The window of a method that the decruncher unpacks, 0 for -lh0-, nullopt for one not read.
std::optional<int> WindowBitsOf(const char* method) {
    if (std::memcmp(method, "-lh0-", 5) == 0) return 0;
    if (std::memcmp(method, "-lh5-", 5) == 0) return 13;
    if (std::memcmp(method, "-lh6-", 5) == 0) return 15;
    if (std::memcmp(method, "-lh7-", 5) == 0) return 16;
    return std::nullopt;
}

std::string UnsupportedMethod(const std::string& method) {
    return "unsupported LHA method \"" + method + "\" (only -lh0-, -lh5-, -lh6- and -lh7- are supported)";
}

bool IsFolder(const Member& m) { return std::memcmp(m.MethodId, "-lhd-", 5) == 0; }

// Extended headers: each is a type byte, its data, and the size of the next one (0 after the last),
// starting with the size `next` read before them. They must end by `limit`. Returns false when
// one does not fit; `end` is where they end and `headerCrcAt` where a header CRC is stored.
bool ReadExtensions(const std::uint8_t* data, std::size_t pos, std::size_t limit, std::uint16_t next, Member& m,
                    std::size_t& end, std::optional<std::size_t>& headerCrcAt) {
    std::string folder;
    while (next != 0) {
        if (next < 3 || pos > limit || next > limit - pos) return false;
        const std::uint8_t* body = data + pos + 1;
        const std::size_t bodySize = next - 3u;
        switch (data[pos]) {
        case 0x00:  // the header's own CRC-16
            if (bodySize >= 2) headerCrcAt = pos + 1;
            break;
        case 0x01:  // the name
            m.Name.assign(reinterpret_cast<const char*>(body), bodySize);
            break;
        case 0x02:  // the folder, its parts ended by 0xFF
            folder.clear();
            for (std::size_t i = 0; i < bodySize; ++i) folder += body[i] == 0xFF ? '/' : static_cast<char>(body[i]);
            if (!folder.empty() && folder.back() != '/') folder += '/';
            break;
        case 0x40:  // MS-DOS attributes, 16 bits
            if (bodySize >= 2) m.Attribute = body[0];
            break;
        case 0x42:  // 64-bit sizes: packed, then unpacked; the base header's packed size stays
            if (bodySize >= 16) {
                if (ReadLe32(body + 4) != 0 || ReadLe32(body + 12) != 0) return false;
                m.OriginalSize = ReadLe32(body + 8);
            }
            break;
        default:
            break;
        }
        const std::uint16_t size = next;
        next = ReadLe16(data + pos + size - 2);
        pos += size;
    }
    m.Name = folder + m.Name;
    end = pos;
    return true;
}

}  // namespace

Member ReadBaseHeader(const std::uint8_t* h) {
    Member m;
    m.HeaderSize = h[0];
    m.HeaderSum = h[1];
    std::memcpy(m.MethodId, h + 2, 5);
    m.PackedSize = ReadLe32(h + 7);
    m.OriginalSize = ReadLe32(h + 11);
    m.TimeStamp = ReadLe32(h + 15);
    m.Attribute = h[19];
    m.Level = h[20];
    m.NameLength = h[21];
    return m;
}

namespace {

// Each level's reader takes the member whose base fields are read, checks its header against the
// `left` bytes from its start and sets where the packed data start. It returns the reason the
// header cannot be used, or an empty string.

// Level 0: the name and the CRC-16 after the base fields, within the stated header size.
std::string ReadLevel0(const std::uint8_t* h, std::size_t left, const std::string& method, Member& m) {
    const std::size_t headerSize = std::size_t{m.HeaderSize} + 2;
    const std::size_t crcAt = BaseHeaderBytes + m.NameLength;
    // Level 1 adds an OS id and the size of the first extended header after the CRC.
    const std::size_t fixedEnd = crcAt + 2 + (m.Level == 1 ? 3 : 0);
    if (fixedEnd > headerSize || fixedEnd > left) return Invalid(method, "bad header");
    if (headerSize > left) return Invalid(method);
    m.Name.assign(reinterpret_cast<const char*>(h + BaseHeaderBytes), m.NameLength);
    m.Crc = ReadLe16(h + crcAt);
    m.DataStart = m.HeaderStart + headerSize;
    return {};
}

// Level 1: a level-0 header with an OS id, then extended headers that the stated packed size
// counts too. A name or folder in them takes the place of the base header's name.
std::string ReadLevel1(const std::uint8_t* data, std::size_t size, const std::string& method, Member& m) {
    if (std::string error = ReadLevel0(data + m.HeaderStart, size - m.HeaderStart, method, m); !error.empty())
        return error;
    const std::string base = m.Name;
    m.Name.clear();
    std::size_t end = 0;
    std::optional<std::size_t> headerCrcAt;  // covers parts not kept together; not checked
    const std::uint16_t first = ReadLe16(data + m.DataStart - 2);
    if (!ReadExtensions(data, m.DataStart, size, first, m, end, headerCrcAt))
        return Invalid(method, "bad extended header");
    if (m.Name.empty() || m.Name.back() == '/') m.Name += base;
    if (end - m.DataStart > m.PackedSize) return Invalid(method, "bad extended header");
    m.PackedSize -= static_cast<std::uint32_t>(end - m.DataStart);
    m.DataStart = end;
    return {};
}

// Level 2: a 16-bit header size, the CRC-16 of the data at the name length's place, and extended
// headers inside the header; a header CRC among them must match.
std::string ReadLevel2(const std::uint8_t* data, std::size_t size, const std::string& method, Member& m) {
    const std::size_t at = m.HeaderStart;
    const std::size_t left = size - at;
    m.HeaderSize = ReadLe16(data + at);
    m.HeaderSum = 0;
    m.NameLength = 0;
    if (left < Level2FixedBytes || m.HeaderSize < Level2FixedBytes || m.HeaderSize > left)
        return Invalid(method, "bad header");
    m.Crc = ReadLe16(data + at + 21);
    std::size_t end = 0;
    std::optional<std::size_t> headerCrcAt;
    const std::size_t headerEnd = at + m.HeaderSize;
    if (!ReadExtensions(data, at + Level2FixedBytes, headerEnd, ReadLe16(data + at + 24), m, end, headerCrcAt))
        return Invalid(method, "bad extended header");
    if (headerCrcAt) {
        // The CRC-16 of the whole header, taken with its own field as zero.
        const std::uint8_t zeros[2] = {};
        std::uint16_t crc = Crc16(data + at, *headerCrcAt - at);
        crc = Crc16(zeros, 2, crc);
        crc = Crc16(data + *headerCrcAt + 2, headerEnd - *headerCrcAt - 2, crc);
        if (crc != ReadLe16(data + *headerCrcAt)) return "damaged LHA header (CRC mismatch)";
    }
    m.DataStart = headerEnd;
    return {};
}

}  // namespace

std::string ReadMember(const std::uint8_t* data, std::size_t size, std::size_t at, Member& m) {
    m = Member{};
    m.HeaderStart = at;
    const std::size_t left = size - at;
    if (left < 7) return Invalid("LHA", "truncated header");
    const std::string method = MethodOf(data, at);
    if (left < BaseHeaderBytes) return Invalid(method, "truncated header");
    m = ReadBaseHeader(data + at);
    m.HeaderStart = at;

    std::string error;
    switch (m.Level) {
    case 0:
        error = ReadLevel0(data + at, left, method, m);
        break;
    case 1:
        error = ReadLevel1(data, size, method, m);
        break;
    case 2:
        error = ReadLevel2(data, size, method, m);
        break;
    default:
        return "unsupported LHA header level " + std::to_string(m.Level) + " (only levels 0, 1 and 2)";
    }
    if (!error.empty()) return error;
    if (m.PackedSize > size - m.DataStart) return Invalid(method);  // the packed data are cut short
    m.End = m.DataStart + m.PackedSize;
    return {};
}

std::string UnpackMember(CYmDecruncher& d, const std::uint8_t* data, const Member& m) {
    const std::string method = PrintableBytes(reinterpret_cast<const std::uint8_t*>(m.MethodId), 5);
    const std::optional<int> windowBits = WindowBitsOf(m.MethodId);
    if (!windowBits) return UnsupportedMethod(method);
    if (m.OriginalSize > MaxFileImageSize)
        return Invalid(method, ("states " + std::to_string(m.OriginalSize) + " unpacked bytes").c_str());
    if (*windowBits == 0) {
        if (m.PackedSize != m.OriginalSize) return Invalid(method, "sizes differ");
        std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[m.OriginalSize ? m.OriginalSize : 1]);
        if (!copy) return "out of memory";
        if (m.OriginalSize) std::memcpy(copy.get(), data + m.DataStart, m.OriginalSize);
        d.TakeImage(std::move(copy), m.OriginalSize);
    } else if (!d.Unpack(data, static_cast<std::uint32_t>(m.DataStart), static_cast<std::uint32_t>(m.End),
                         m.OriginalSize, *windowBits)) {
        return Invalid(method);
    }
    d.MemberHeader = m;
    if (Crc16(d.Image.get(), d.ImageSize()) != m.Crc) {
        d.Image.reset();
        return "damaged " + method + " archive (CRC mismatch)";
    }
    return {};
}

namespace {

// Some archives reach us with their first two bytes (header size and checksum) and the low half
// of the packed size overwritten. In a level-0 header without extensions the header size follows
// from the name length, and the packed data run from the header's end to the end of the file
// (less the archive's closing zero byte). Gives the archive with those fields written back, or
// nothing when the stored fields are already those or the file cannot hold such a member.
std::vector<std::uint8_t> RebuildHeader(const std::uint8_t* data, std::size_t size) {
    if (size < BaseHeaderBytes) return {};
    const Member base = ReadBaseHeader(data);
    if (base.Level != 0) return {};
    const std::size_t headerSize = BaseHeaderBytes + std::size_t{base.NameLength};  // method id .. CRC-16
    const std::size_t dataStart = headerSize + 2;
    if (headerSize > 0xFF || dataStart > size || size - dataStart > INT32_MAX) return {};
    const std::uint32_t stated = base.PackedSize;
    std::uint32_t packed = static_cast<std::uint32_t>(size - dataStart);
    if (packed > 0 && data[size - 1] == 0 && ((packed - 1) >> 16) == (stated >> 16)) packed -= 1;
    // The high half of the packed size survives and must agree.
    if ((packed >> 16) != (stated >> 16)) return {};
    if (base.HeaderSize == headerSize && packed == stated) return {};

    std::vector<std::uint8_t> rebuilt(data, data + size);
    rebuilt[0] = static_cast<std::uint8_t>(headerSize);
    WriteLe32(rebuilt.data() + 7, packed);
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < dataStart; ++i) sum = static_cast<std::uint8_t>(sum + rebuilt[i]);
    rebuilt[1] = sum;
    return rebuilt;
}

// In messages about a member after the first, which member it is.
std::string Which(std::uint32_t index, const Member& m) {
    if (index == 1) return {};
    if (m.Name.empty()) return "member " + std::to_string(index) + ": ";
    return "member " + std::to_string(index) + " (\"" +
           PrintableBytes(reinterpret_cast<const std::uint8_t*>(m.Name.data()), m.Name.size()) + "\"): ";
}

UnpackResult UnpackAsStated(CYmDecruncher& d, const std::uint8_t* data, std::size_t size) {
    UnpackResult result;
    std::optional<std::size_t> songAt;      // header of the member whose image the decruncher holds
    std::optional<std::size_t> unplayedAt;  // the first member in a format that is not played
    std::string unsupported;                // why the first member of an unread method was skipped
    std::size_t lastAt = 0;
    std::uint64_t unpacked = 0;
    Member m;
    for (std::size_t at = 0; !AtEnd(data, size, at); at = m.End) {
        const std::string error = ReadMember(data, size, at, m);
        if (!error.empty()) {
            if (songAt) break;  // damage after the song: the song still plays
            result.Error = Which(result.Members + 1, Member{}) + error;
            return result;
        }
        ++result.Members;
        lastAt = at;
        if (songAt || IsFolder(m)) continue;
        if (!WindowBitsOf(m.MethodId)) {
            if (unsupported.empty()) unsupported = Which(result.Members, m) + UnpackMember(d, data, m);
            continue;
        }
        unpacked += m.OriginalSize;
        if (unpacked > MaxArchiveUnpacked && result.Members > 1) {
            result.Error = "the archive's members before its song unpack to more than " +
                           std::to_string(MaxArchiveUnpacked >> 20) + " MiB";
            return result;
        }
        if (std::string e = UnpackMember(d, data, m); !e.empty()) {
            result.Error = Which(result.Members, m) + e;
            return result;
        }
        const ContentKind kind = SniffContent(d.Image.get(), d.ImageSize());
        if (kind == ContentKind::Song) {
            songAt = at;
            result.Played = m;
        } else if (kind == ContentKind::UnplayedSong && !unplayedAt) {
            unplayedAt = at;
        }
    }
    if (songAt) return result;
    if (result.Members == 0) {
        result.Error = Invalid("LHA", "no members");
        return result;
    }
    if (!unsupported.empty() && (result.Members == 1 || !unplayedAt)) {
        result.Error = unsupported;
        return result;
    }
    // A lone member is handed over whatever it holds, and one in a format that is not played
    // before a member that is no song at all: the loader then says what it is.
    const std::optional<std::size_t> take = unplayedAt            ? unplayedAt
                                            : result.Members == 1 ? std::optional(lastAt)
                                                                  : std::nullopt;
    if (!take) {
        result.Error = "no song among the archive's " + std::to_string(result.Members) + " members";
        return result;
    }
    ReadMember(data, size, *take, m);
    result.Error = UnpackMember(d, data, m);
    result.Played = m;
    return result;
}

}  // namespace

UnpackResult UnpackSong(CYmDecruncher& d, const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return {"archive too large", 0, {}};
    UnpackResult result = UnpackAsStated(d, data, size);
    if (result.Error.empty()) return result;
    if (result.Members > 1) {
        d.Image.reset();
        return result;
    }
    // The CRC-16 of the unpacked data decides whether the rebuilt header is the right one.
    const std::vector<std::uint8_t> rebuilt = RebuildHeader(data, size);
    if (!rebuilt.empty()) {
        UnpackResult retry = UnpackAsStated(d, rebuilt.data(), rebuilt.size());
        if (retry.Error.empty()) return retry;
    }
    d.Image.reset();  // no image of a member that is not played
    // A lone member of a method not read says so first, whatever else is wrong with its header.
    if (!WindowBitsOf(reinterpret_cast<const char*>(data + 2)) && size >= 7)
        result.Error = UnsupportedMethod(MethodOf(data, 0));
    return result;
}

}  // namespace Lha
