// Unpacks arbitrary bytes as an LHA archive with one -lh5- member, first as the embedded song is
// unpacked, then as a song file is (header checks, CRC-16, and the header rebuilt from the file
// when its size fields were overwritten). A refused archive must leave no image; an accepted one
// must give exactly the stated number of bytes, and a song file's must match its CRC-16.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "player/CYmDecruncher.h"
#include "player/LhaFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Any stated size decodes (zero bits follow the packed data), so a large one only costs time
    // and memory; keep each run small.
    if (size >= 15) {
        const std::uint32_t original = std::uint32_t(data[11]) | std::uint32_t(data[12]) << 8 |
                                       std::uint32_t(data[13]) << 16 | std::uint32_t(data[14]) << 24;
        if (original > (1u << 18)) return 0;
    }
    // One decruncher for the whole run, as the engine keeps one: every load starts over an earlier one.
    static CYmDecruncher* const decruncher = new CYmDecruncher;
    CYmDecruncher& d = *decruncher;

    if (!d.LoadFromMemory(data, size)) {
        if (d.Image != nullptr || d.ImageSize() != 0) std::abort();
    } else {
        if (d.ImageSize() != d.MemberHeader.OriginalSize || d.OutPos != d.OutSize) std::abort();
        // Touch the whole image, so that a short allocation shows under AddressSanitizer.
        unsigned sum = 0;
        for (std::uint32_t i = 0; i < d.ImageSize(); ++i) sum += d.Image[i];
        volatile unsigned sink = sum;
        (void)sink;
    }

    if (size < 7) return 0;
    if (Lh5::UnpackFile(d, data, size).empty()) {
        const std::size_t crcAt = 22 + std::size_t{data[21]};
        if (crcAt + 2 > size || d.ImageSize() != d.MemberHeader.OriginalSize) std::abort();
        if (Lh5::Crc16(d.Image.get(), d.ImageSize()) != (data[crcAt] | data[crcAt + 1] << 8)) std::abort();
    }
    return 0;
}
