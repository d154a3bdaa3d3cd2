#include "archive/Lh5Decoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace Lh5 {

namespace {

// The match in progress lives at module level, shared by every decoder. A decode holds MatchLock
// from its first byte to its last, so the two belong to one decode at a time.
std::int16_t MatchLeft = 0;  // bytes of the current match still to copy
std::uint16_t MatchPos = 0;  // window position the next match byte is copied from
std::mutex MatchLock;

}  // namespace

bool Decoder::Unpack(const std::uint8_t* data, std::uint32_t begin, std::uint32_t end, std::uint8_t* out,
                     std::uint32_t size, int windowBits) {
    if (size > INT32_MAX || end < begin || windowBits < 13 || windowBits > 16) {
        OutPos = 0;
        return false;
    }
    WindowBits = windowBits;
    // The position alphabet covers every distance of the window; -lh6- and -lh7- count its code
    // lengths in 5 bits.
    Positions = windowBits + 1;
    PositionCountBits = windowBits == 13 ? 4 : 5;
    const std::lock_guard<std::mutex> match(MatchLock);
    Input.Start(data, begin, end);
    Decode(out, static_cast<std::int32_t>(size));
    Input.InData = nullptr;
    return !Failed;
}

void Decoder::Decode(std::uint8_t* out, std::int32_t size) {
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
    for (std::int32_t m = size; m > 0;) {
        const int n = m > Window() ? Window() : static_cast<int>(m);
        DecodeChunk(window.get(), n);
        if (Failed) return;
        std::memcpy(out + OutPos, window.get(), static_cast<std::size_t>(n));
        OutPos += n;
        m -= n;
    }
}

// Window position r of a chunk is stream position r modulo the window size, since every chunk
// but the last fills the whole window: the window is the LZSS dictionary as it stands.
void Decoder::DecodeChunk(std::uint8_t* window, int n) {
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
bool Decoder::CopyMatch(std::uint8_t* window, int& r, int n) {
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

std::uint16_t Decoder::DecodeLiteralOrLength() {
    if (BlockLeft == 0) {
        ReadBlockHeader();
        if (Failed) return 0;
    }
    --BlockLeft;
    const std::uint16_t c = DecodeSymbol(SymTable(), SymTree(), Input.BitWindow);
    Input.ShiftBits(SymCodeLen[c]);
    return c;
}

std::uint16_t Decoder::DecodePosition() {
    const std::uint16_t j = DecodeSymbol(AuxTable(Positions), AuxTree(), Input.BitWindow);
    Input.ShiftBits(AuxCodeLen[j]);
    if (j <= 1) return j;
    return static_cast<std::uint16_t>((1u << (j - 1)) + Input.TakeBits(j - 1));
}

// A block count of 0 wraps on the first symbol and so stands for 65,536 symbols.
void Decoder::ReadBlockHeader() {
    BlockLeft = Input.TakeBits(16);
    ReadAuxLengths(CodeLenCount, 5, 3);
    if (Failed) return;
    ReadSymLengths();
    if (Failed) return;
    ReadAuxLengths(Positions, PositionCountBits, -1);
}

std::uint16_t Decoder::ReadCodeLength() {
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
void Decoder::ReadAuxLengths(int maxCount, int countBits, int zeroRunAfter) {
    const CodeTable table = AuxTable(maxCount);
    const int n = Input.TakeBits(countBits);
    if (n == 0) {
        const std::uint16_t symbol = Input.TakeBits(countBits);
        if (symbol >= maxCount) {
            Failed = true;
            return;
        }
        SetSingleSymbol(table, symbol);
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
    if (!BuildTable(table, AuxTree())) Failed = true;
}

void Decoder::ReadSymLengths() {
    const int n = Input.TakeBits(9);
    if (n == 0) {
        const std::uint16_t symbol = Input.TakeBits(9);
        if (symbol >= SymbolCount) {
            Failed = true;
            return;
        }
        SetSingleSymbol(SymTable(), symbol);
        return;
    }
    if (n > SymbolCount) {
        Failed = true;
        return;
    }
    const CodeTable lengthCode = AuxTable(CodeLenCount);
    int i = 0;
    while (i < n) {
        const std::uint16_t c = DecodeSymbol(lengthCode, AuxTree(), Input.BitWindow);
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
    if (!BuildTable(SymTable(), SymTree())) Failed = true;
}

}  // namespace Lh5
