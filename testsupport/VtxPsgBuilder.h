#pragma once
// Builds small VTX and PSG songs in memory from the frames of a YM3! test song, for the tests of
// the loaders, the sniffer and ymplay. The packing of VTX register data is left to the caller (our
// own packer, or an independent archiver's -lh5- stream); PackedStreamOf takes it out of an archive.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/YmFileBuilder.h"

namespace ymtest {

// The 14 registers of every frame, register-major: all frames of R0, then of R1, ... (as YM3!).
inline std::vector<std::uint8_t> RegisterMajor(const std::vector<Frame>& frames) {
    std::vector<std::uint8_t> out;
    for (std::size_t r = 0; r < 14; ++r)
        for (const Frame& f : frames) out.push_back(f[r]);
    return out;
}

inline void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct VtxFileSpec {
    std::string Id = "ym";  // "ay", "ym", "AY", "YM" (or anything, for refusals)
    std::uint8_t Stereo = 1;
    std::uint16_t LoopFrame = 0;
    std::uint32_t Clock = 2000000;
    std::uint8_t Rate = 50;
    std::uint16_t Year = 0;
    std::uint32_t UnpackedSize = 0;
    // Title, author, and for the lower-case ids program, tracker and comment; each ends in a zero
    // byte unless the file is cut.
    std::vector<std::string> Texts;
};

// The header, the texts and then `packed`, the -lh5- stream of the register data.
inline std::vector<std::uint8_t> BuildVtxFile(const VtxFileSpec& spec, const std::vector<std::uint8_t>& packed) {
    std::vector<std::uint8_t> out(spec.Id.begin(), spec.Id.end());
    out.resize(2);
    out.push_back(spec.Stereo);
    PutLittleEndian(out, spec.LoopFrame, 2);
    PutLittleEndian(out, spec.Clock, 4);
    out.push_back(spec.Rate);
    PutLittleEndian(out, spec.Year, 2);
    PutLittleEndian(out, spec.UnpackedSize, 4);
    for (const std::string& text : spec.Texts) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// The packed data of the first member of an LHA level-0 archive: the header's size byte plus two
// is where they start, the 4-byte packed size at offset 7 how long they are.
inline std::vector<std::uint8_t> PackedStreamOf(const std::vector<std::uint8_t>& archive) {
    if (archive.size() < 22) return {};
    const std::size_t start = std::size_t{archive[0]} + 2;
    const std::size_t length = archive[7] | archive[8] << 8 | archive[9] << 16 | std::size_t{archive[10]} << 24;
    if (start > archive.size() || length > archive.size() - start) return {};
    return {archive.begin() + static_cast<std::ptrdiff_t>(start),
            archive.begin() + static_cast<std::ptrdiff_t>(start + length)};
}

// A PSG log that plays `frames` as a YM3! song plays them: the registers that change (all of them
// in the first frame, which the chip starts at zero), R13 whenever the frame restarts the envelope
// (not 0xFF), then the frame end; runs of four frames that change nothing become 0xFE n.
struct PsgFileSpec {
    std::uint8_t Version = 10;
    std::uint8_t Rate = 0;  // versions 10 and up: 0 is 50 Hz
    bool EndMark = true;
};

inline std::vector<std::uint8_t> BuildPsgFile(const std::vector<Frame>& frames, const PsgFileSpec& spec = {}) {
    std::vector<std::uint8_t> out = {'P', 'S', 'G', 0x1A, spec.Version, spec.Version >= 10 ? spec.Rate : std::uint8_t{0}};
    out.resize(16);
    Frame last{};
    std::size_t quiet = 0;  // frames without writes not yet written out
    auto flushQuiet = [&] {
        if (quiet / 4) {
            out.push_back(0xFE);
            out.push_back(static_cast<std::uint8_t>(quiet / 4));
        }
        out.insert(out.end(), quiet % 4, 0xFF);
        quiet = 0;
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        bool wrote = false;
        for (std::uint8_t r = 0; r < 14; ++r) {
            const bool write = r == 13 ? f[13] != 0xFF : i == 0 || f[r] != last[r];
            if (!write) continue;
            if (!wrote) flushQuiet();
            out.push_back(r);
            out.push_back(f[r]);
            wrote = true;
        }
        last = f;
        if (wrote)
            out.push_back(0xFF);
        else if (++quiet == 4 * 255)
            flushQuiet();
    }
    flushQuiet();
    if (spec.EndMark) out.push_back(0xFD);
    return out;
}

}  // namespace ymtest
