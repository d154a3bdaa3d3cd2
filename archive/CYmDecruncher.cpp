#include "archive/CYmDecruncher.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "archive/LhaBytes.h"
#include "platform/Resources.h"

namespace Lh5 {
std::int16_t MatchLeft = 0;
std::uint16_t MatchPos = 0;
}  // namespace Lh5

using Lh5::MatchLeft;
using Lh5::MatchPos;

namespace {

Lh5MemberHeader ParseMemberHeader(const std::uint8_t* p) {
    Lh5MemberHeader h;
    h.HeaderSize = p[0];
    h.HeaderSum = p[1];
    std::memcpy(h.MethodId, p + 2, sizeof h.MethodId);
    h.PackedSize = Lha::ReadLe32(p + 7);
    h.OriginalSize = Lha::ReadLe32(p + 11);
    h.TimeStamp = Lha::ReadLe32(p + 15);
    h.Attribute = p[19];
    h.Level = p[20];
    h.NameLength = p[21];
    return h;
}

}  // namespace

CYmDecruncher::~CYmDecruncher() = default;

void CYmDecruncher::TakeImage(std::unique_ptr<std::uint8_t[]> image, std::uint32_t size) {
    Image = std::move(image);
    MemberHeader = Lh5MemberHeader{};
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
    if (!data || size < Lh5MemberHeader::DiskSize) return Refuse();
    MemberHeader = ParseMemberHeader(data);
    const std::uint64_t dataStart = std::uint64_t(MemberHeader.HeaderSize) + 2;
    const std::uint64_t dataEnd = dataStart + MemberHeader.PackedSize;
    if (dataEnd > size || MemberHeader.PackedSize > INT32_MAX || MemberHeader.OriginalSize > INT32_MAX) return Refuse();
    return Unpack(data, static_cast<std::uint32_t>(dataStart), static_cast<std::uint32_t>(dataEnd),
                  MemberHeader.OriginalSize, 13);
}

bool CYmDecruncher::Unpack(const std::uint8_t* data, std::uint32_t begin, std::uint32_t end,
                           std::uint32_t originalSize, int windowBits) {
    if (originalSize > INT32_MAX || end < begin || windowBits < 13 || windowBits > 16) return Refuse();
    WindowBits = windowBits;
    // The position alphabet covers every distance of the window; -lh6- and -lh7- count its code
    // lengths in 5 bits.
    Positions = windowBits + 1;
    PositionCountBits = windowBits == 13 ? 4 : 5;
    OutSize = static_cast<std::int32_t>(originalSize);
    MemberHeader.OriginalSize = originalSize;

    Image.reset(new (std::nothrow) std::uint8_t[originalSize ? originalSize : 1]);
    if (!Image) return Refuse();

    Input.Start(data, begin, end);
    Decode();
    Input.InData = nullptr;

    if (Failed) Image.reset();
    return !Failed;
}

void CYmDecruncher::Decode() {
    Failed = false;
    OutPos = 0;
    // Zeroed, so that a match reaching before the start of the stream copies zeros.
    std::unique_ptr<std::uint8_t[]> window(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(Window())]());
    if (!window) {
        Failed = true;
        return;
    }
    BlockLeft = 0;
    MatchLeft = 0;
    for (std::int32_t m = OutSize; m > 0;) {
        const int n = m > Window() ? Window() : static_cast<int>(m);
        DecodeChunk(window.get(), n);
        if (Failed) return;
        std::memcpy(Image.get() + OutPos, window.get(), static_cast<std::size_t>(n));
        OutPos += n;
        m -= n;
    }
}

// Window position r of a chunk is stream position r modulo the window size, since every chunk
// but the last fills the whole window: the window is the LZSS dictionary as it stands.
void CYmDecruncher::DecodeChunk(std::uint8_t* window, int n) {
    int r = 0;
    if (CopyMatch(window, r, n)) return;  // a match left open by the previous chunk
    for (;;) {
        const std::uint16_t c = DecodeLiteralOrLength();
        if (Failed) return;
        if (c < 256) {
            window[r++] = static_cast<std::uint8_t>(c);
            if (r == n) return;
        } else {
            MatchLeft = static_cast<std::int16_t>(c - 253);
            const std::uint16_t p = DecodePosition();
            MatchPos = static_cast<std::uint16_t>((r - p - 1) & (Window() - 1));
            if (CopyMatch(window, r, n)) return;
        }
    }
}

// Copies the match in progress; true when the chunk filled up first.
bool CYmDecruncher::CopyMatch(std::uint8_t* window, int& r, int n) {
    while (MatchLeft > 0) {
        // A run that wraps neither the source nor the chunk, copied in one go.
        const int run = std::min({int{MatchLeft}, n - r, Window() - MatchPos});
        std::uint8_t* to = window + r;
        const std::uint8_t* from = window + MatchPos;
        if (from >= to || to - from >= run) {
            std::memmove(to, from, static_cast<std::size_t>(run));
        } else {
            for (int i = 0; i < run; ++i) to[i] = from[i];  // overlapping: repeats the last bytes
        }
        MatchLeft = static_cast<std::int16_t>(MatchLeft - run);
        MatchPos = static_cast<std::uint16_t>((MatchPos + run) & (Window() - 1));
        r += run;
        if (r == n) return true;
    }
    return false;
}

std::uint16_t CYmDecruncher::DecodeLiteralOrLength() {
    if (BlockLeft == 0) {
        ReadBlockHeader();
        if (Failed) return 0;
    }
    --BlockLeft;
    const std::uint16_t c = Lh5::DecodeSymbol(SymTable(), SymTree(), Input.BitWindow);
    Input.ShiftBits(SymCodeLen[c]);
    return c;
}

std::uint16_t CYmDecruncher::DecodePosition() {
    const std::uint16_t j = Lh5::DecodeSymbol(AuxTable(Positions), AuxTree(), Input.BitWindow);
    Input.ShiftBits(AuxCodeLen[j]);
    if (j <= 1) return j;
    return static_cast<std::uint16_t>((1u << (j - 1)) + Input.TakeBits(j - 1));
}

// A block count of 0 wraps on the first symbol and so stands for 65,536 symbols.
void CYmDecruncher::ReadBlockHeader() {
    BlockLeft = Input.TakeBits(16);
    ReadAuxLengths(CodeLenCount, 5, 3);
    if (Failed) return;
    ReadSymLengths();
    if (Failed) return;
    ReadAuxLengths(Positions, PositionCountBits, -1);
}

std::uint16_t CYmDecruncher::ReadCodeLength() {
    std::uint16_t len = Input.TakeBits(3);
    if (len == 7) {
        while (Input.TakeBits(1) == 1) {
            // No code is longer than 16 bits; stop here rather than count a run of ones.
            if (++len > 16) return len;
        }
    }
    return len;
}

// The code-length code (zeroRunAfter 3: a 2-bit count of zero lengths follows the third
// length) or the position code (no zero run).
void CYmDecruncher::ReadAuxLengths(int maxCount, int countBits, int zeroRunAfter) {
    const Lh5::CodeTable table = AuxTable(maxCount);
    const int n = Input.TakeBits(countBits);
    if (n == 0) {
        const std::uint16_t symbol = Input.TakeBits(countBits);
        if (symbol >= maxCount) {
            Failed = true;
            return;
        }
        Lh5::SetSingleSymbol(table, symbol);
        return;
    }
    if (n > maxCount) {
        Failed = true;
        return;
    }
    int i = 0;
    while (i < n) {
        const std::uint16_t len = ReadCodeLength();
        if (len > 16) {
            Failed = true;
            return;
        }
        AuxCodeLen[i++] = static_cast<std::uint8_t>(len);
        if (i == zeroRunAfter) {
            const int zeros = Input.TakeBits(2);
            if (i + zeros > n) {
                Failed = true;
                return;
            }
            std::fill(AuxCodeLen + i, AuxCodeLen + i + zeros, 0);
            i += zeros;
        }
    }
    std::fill(AuxCodeLen + n, AuxCodeLen + maxCount, 0);
    if (!Lh5::BuildTable(table, AuxTree())) Failed = true;
}

void CYmDecruncher::ReadSymLengths() {
    const int n = Input.TakeBits(9);
    if (n == 0) {
        const std::uint16_t symbol = Input.TakeBits(9);
        if (symbol >= SymbolCount) {
            Failed = true;
            return;
        }
        Lh5::SetSingleSymbol(SymTable(), symbol);
        return;
    }
    if (n > SymbolCount) {
        Failed = true;
        return;
    }
    const Lh5::CodeTable lengthCode = AuxTable(CodeLenCount);
    int i = 0;
    while (i < n) {
        const std::uint16_t c = Lh5::DecodeSymbol(lengthCode, AuxTree(), Input.BitWindow);
        Input.ShiftBits(AuxCodeLen[c]);
        if (c <= 2) {
            const int zeros = c == 0 ? 1 : c == 1 ? Input.TakeBits(4) + 3 : Input.TakeBits(9) + 20;
            if (i + zeros > n) {
                Failed = true;
                return;
            }
            std::fill(SymCodeLen + i, SymCodeLen + i + zeros, 0);
            i += zeros;
        } else {
            SymCodeLen[i++] = static_cast<std::uint8_t>(c - 2);
        }
    }
    std::fill(SymCodeLen + n, SymCodeLen + SymbolCount, 0);
    if (!Lh5::BuildTable(SymTable(), SymTree())) Failed = true;
}
