/*
 * Turns a packed song, found as a program resource or handed over in memory, into one owned block
 * of unpacked bytes. LoadFromResource locates the archive for LoadFromMemory, which checks the
 * header's sizes and passes the byte range to Unpack, where the decoder fills a new Image. A
 * refused archive leaves no Image, while a name or resource that is not found leaves the object as
 * it was.
 */
#include "archive/CYmDecruncher.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "platform/Resources.h"

CYmDecruncher::~CYmDecruncher() = default;

// Failed, OutPos and OutSize keep describing the last unpack.
void CYmDecruncher::TakeImage(std::unique_ptr<std::uint8_t[]> image, std::uint32_t size) {
    Image = std::move(image);
    MemberHeader = Lha::Member{};
    MemberHeader.OriginalSize = size;
}

bool CYmDecruncher::Refuse() {
    Failed = true;
    Image.reset();
    return false;
}

bool CYmDecruncher::LoadFromResource(const std::string& name) {
    // The extension is what follows the last dot of the file name, not of a directory part.
    const std::size_t dot = name.find_last_of('.');
    const std::size_t slash = name.find_last_of("/\\");
    // For FLYDREAM.YM the dot is at 8, giving type YM and name FLYDREAM; songs.d/TUNE has its last
    // dot before the slash and is turned down.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string type = name.substr(dot + 1);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; });
    if (type.empty()) return false;

    Resources::ResourceHandle found = Resources::FindResource(type, std::string_view(name).substr(0, dot));
    Resources::ResourceHandle loaded = Resources::LoadResource(found);
    if (!loaded) return false;
    const bool ok = LoadFromMemory(Resources::LockResource(loaded), Resources::SizeofResource(loaded));
    Resources::FreeResource(loaded);
    return ok;
}

bool CYmDecruncher::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
    // Refuse what cannot be unpacked without reading outside the archive or producing an image
    // whose size the signed output counters cannot hold.
    if (!data || size < Lha::BaseHeaderBytes) return Refuse();
    MemberHeader = Lha::ReadBaseHeader(data);
    // Summed in 64 bits so that it cannot wrap: with a HeaderSize of 34, a PackedSize of
    // 4294967295 gives 4294967331, where 32 bits would leave 35.
    const std::uint64_t dataStart = std::uint64_t(MemberHeader.HeaderSize) + 2;
    const std::uint64_t dataEnd = dataStart + MemberHeader.PackedSize;
    if (dataEnd > size || MemberHeader.PackedSize > INT32_MAX || MemberHeader.OriginalSize > INT32_MAX) return Refuse();
    MemberHeader.DataStart = static_cast<std::size_t>(dataStart);
    MemberHeader.End = static_cast<std::size_t>(dataEnd);
    return Unpack(data, static_cast<std::uint32_t>(dataStart), static_cast<std::uint32_t>(dataEnd),
                  MemberHeader.OriginalSize, 13);
}

bool CYmDecruncher::Unpack(const std::uint8_t* data, std::uint32_t begin, std::uint32_t end, std::uint32_t originalSize,
                           int windowBits) {
    if (originalSize > INT32_MAX || end < begin || windowBits < 13 || windowBits > 16) return Refuse();
    OutSize = static_cast<std::int32_t>(originalSize);
    OutPos = 0;
    MemberHeader.OriginalSize = originalSize;

    // An empty member still gets one byte, so Image is non-null after success even at size 0.
    Image.reset(new (std::nothrow) std::uint8_t[originalSize ? originalSize : 1]);
    if (!Image) return Refuse();
    // Packed data that run out are no failure here: the reader supplies zero bits, and
    // StreamDecoder().ReadPastEnd() tells of it.
    Failed = !Decoder.Unpack(data, begin, end, Image.get(), originalSize, windowBits);
    OutPos = Decoder.BytesWritten();
    if (Failed) Image.reset();
    return !Failed;
}
