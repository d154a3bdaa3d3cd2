// Unpacks arbitrary bytes as an LHA archive, first as the embedded song is unpacked (one level-0
// -lh5- member, nothing checked), then as a song file is (header levels 0 to 2, every method
// read, several members, CRC-16, and the header rebuilt from the file when its size fields were
// overwritten). A refused archive must leave no image; an accepted one must give exactly the
// stated number of bytes, and a song file's must match its member's CRC-16.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "archive/CYmDecruncher.h"
#include "archive/LhaArchive.h"
#include "archive/LhaBytes.h"

namespace {

// Touches the whole image, so that a short allocation shows under AddressSanitizer.
void Touch(const CYmDecruncher& d) {
    unsigned sum = 0;
    for (std::uint32_t i = 0; i < d.ImageSize(); ++i) sum += d.Image[i];
    volatile unsigned sink = sum;
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Any stated size decodes (zero bits follow the packed data), so a large one only costs time
    // and memory; keep each run small.
    if (size >= 15 && Lha::ReadLe32(data + 11) > (1u << 18)) return 0;
    // One decruncher for the whole run, as the engine keeps one: every load starts over an earlier one.
    static CYmDecruncher* const decruncher = new CYmDecruncher;
    CYmDecruncher& d = *decruncher;

    if (!d.LoadFromMemory(data, size)) {
        if (d.Image != nullptr || d.ImageSize() != 0) std::abort();
    } else {
        if (d.ImageSize() != d.MemberHeader.OriginalSize || d.OutPos != d.OutSize) std::abort();
        Touch(d);
    }

    if (size < 7) return 0;
    const Lha::UnpackResult result = Lha::UnpackSong(d, data, size);
    if (result.Error.empty()) {
        if (result.Members == 0 || d.ImageSize() != result.Played.OriginalSize) std::abort();
        if (d.ImageSize() > Lha::MaxFileImageSize) std::abort();
        if (Lha::Crc16(d.Image.get(), d.ImageSize()) != result.Played.Crc) std::abort();
        Touch(d);
    } else if (d.Image != nullptr) {
        std::abort();
    }
    return 0;
}
