#pragma once
// Unpacks the song archive: the first member of an LHA level-0 archive, packed by -lh5- (LZSS
// over an 8 KiB window with static Huffman blocks), into one memory block that the decruncher
// owns (Image) and the loader parses in place. The archive reader of song files (LhaArchive.h)
// unpacks its members of every method into the same image.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/Lh5Decoder.h"
#include "archive/LhaArchive.h"

class CYmDecruncher {
public:
    static constexpr int WindowSize = 8192;  // -lh5-: LZSS dictionary and output chunk

    CYmDecruncher() = default;
    virtual ~CYmDecruncher();
    CYmDecruncher(const CYmDecruncher&) = delete;
    CYmDecruncher& operator=(const CYmDecruncher&) = delete;

    // `name` is "NAME.EXT": resource type EXT in upper case, resource name NAME. Unpacks the
    // archive into a new Image and returns true. A resource that is not there returns false and
    // keeps the previous Image; an archive that cannot be unpacked returns false and frees it.
    bool LoadFromResource(const std::string& name);

    // The same for an archive held in memory (all `size` bytes belong to it); it is only read
    // during the call. Its first member header is taken as the level-0 layout states it, and
    // neither its method, level, checksum nor CRC-16 is checked: this is the path of the
    // program's own song.
    bool LoadFromMemory(const std::uint8_t* data, std::size_t size);

    // Unpacks bytes [begin, end) of `data` (the caller has checked that they exist) as an LZSS
    // stream over a window of 2^windowBits bytes (13 for -lh5-, 15 for -lh6-, 16 for -lh7-) into a
    // new Image of originalSize bytes, which MemberHeader.OriginalSize then states; the rest of the
    // header is left for the caller to fill. Returns false, with no image, when the stream cannot
    // be unpacked or memory runs out.
    bool Unpack(const std::uint8_t* data, std::uint32_t begin, std::uint32_t end, std::uint32_t originalSize,
                int windowBits);

    // Holds an image made elsewhere (a raw song file, or one whose register data the loader
    // completed) in place of the current one. The header then describes no member: all of it is
    // cleared except OriginalSize, which becomes `size`.
    void TakeImage(std::unique_ptr<std::uint8_t[]> image, std::uint32_t size);

    // Bytes in Image: its OriginalSize, 0 when there is no image.
    std::uint32_t ImageSize() const { return Image ? MemberHeader.OriginalSize : 0; }

    // The decoder of the last unpack, for what it took in and wrote.
    const Lh5::Decoder& StreamDecoder() const { return Decoder; }

    Lha::Member MemberHeader;  // of the member in Image
    std::unique_ptr<std::uint8_t[]> Image;
    bool Failed = false;       // the last unpack was refused
    std::int32_t OutPos = 0;   // bytes the last unpack appended to Image
    std::int32_t OutSize = 0;  // bytes it was to produce

private:
    Lh5::Decoder Decoder;

    bool Refuse();  // an archive that cannot be unpacked: no image, returns false
};
