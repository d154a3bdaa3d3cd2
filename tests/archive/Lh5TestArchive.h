#pragma once
// Building -lh5- archives by hand for the decruncher tests: a bit writer, a one-block encoder
// with explicit code lengths (so that tables can be made wrong on purpose), the level-0 member
// around it, the expected output of a token list, and Debian's lhasa as an independent unpacker.

#include <unistd.h>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "archive/LhaBytes.h"

namespace Lh5Test {

class BitWriter {
public:
    void Put(int bits, std::uint32_t value) {
        for (int i = bits - 1; i >= 0; --i) {
            acc_ = static_cast<std::uint8_t>((acc_ << 1) | ((value >> i) & 1));
            if (++used_ == 8) {
                Bytes.push_back(acc_);
                acc_ = 0;
                used_ = 0;
            }
        }
    }
    std::vector<std::uint8_t> Finish() {
        if (used_ != 0) Bytes.push_back(static_cast<std::uint8_t>(acc_ << (8 - used_)));
        used_ = 0;
        acc_ = 0;
        return Bytes;
    }
    std::vector<std::uint8_t> Bytes;

private:
    std::uint8_t acc_ = 0;
    int used_ = 0;
};

// Canonical codes as the method assigns them: shorter codes first, then by symbol.
inline std::vector<std::uint32_t> CanonicalCodes(const std::vector<std::uint8_t>& lens) {
    std::vector<std::uint32_t> codes(lens.size(), 0);
    std::uint32_t code = 0;
    for (int len = 1; len <= 16; ++len) {
        for (std::size_t s = 0; s < lens.size(); ++s) {
            if (lens[s] == len) codes[s] = code++;
        }
        code <<= 1;
    }
    return codes;
}

struct Token {
    int Literal = -1;  // 0..255, or -1 for a match
    int Length = 0;    // 3..256
    int Distance = 0;  // 1..8192
};
inline Token Lit(int c) { return {c, 0, 0}; }
inline Token Match(int length, int distance) { return {-1, length, distance}; }

// One block. A table whose lengths are empty is sent as a single symbol (count 0, then the
// symbol); otherwise the lengths are sent as they are, the count being their number. Symbols
// that a (deliberately broken) table lacks are sent as no bits.
struct Block {
    std::vector<std::uint8_t> CodeLenLens;
    int CodeLenSingle = 0;
    std::vector<std::uint8_t> SymLens;
    int SymSingle = 0;
    std::vector<std::uint8_t> PosLens;
    int PosSingle = 0;
    std::vector<Token> Tokens;
    std::optional<std::uint16_t> Count;  // symbols in the block; default: the tokens
    std::optional<int> CodeLenZeroRun;   // the 2-bit zero count after the third length; default 0
};

// Complete codes over every symbol of each table, short enough to write by hand.
inline Block FullTables() {
    Block b;
    b.CodeLenLens.assign(19, 5);
    std::fill(b.CodeLenLens.begin(), b.CodeLenLens.begin() + 13, 4);  // 13/16 + 6/32 = 1
    b.SymLens.assign(510, 9);
    b.SymLens[0] = b.SymLens[1] = 8;  // 2/256 + 508/512 = 1
    b.PosLens.assign(14, 4);
    b.PosLens[0] = b.PosLens[1] = 3;  // 2/8 + 12/16 = 1
    return b;
}

inline void PutCodeLength(BitWriter& w, int len) {
    if (len < 7) {
        w.Put(3, static_cast<std::uint32_t>(len));
        return;
    }
    w.Put(3, 7);
    for (int i = 7; i < len; ++i) w.Put(1, 1);
    w.Put(1, 0);
}

inline void PutAuxTable(BitWriter& w, const std::vector<std::uint8_t>& lens, int single, int countBits,
                        int zeroRunAfter, int zeroRun) {
    if (lens.empty()) {
        w.Put(countBits, 0);
        w.Put(countBits, static_cast<std::uint32_t>(single));
        return;
    }
    w.Put(countBits, static_cast<std::uint32_t>(lens.size()));
    for (std::size_t i = 0; i < lens.size();) {
        PutCodeLength(w, lens[i++]);
        if (static_cast<int>(i) == zeroRunAfter) {
            w.Put(2, static_cast<std::uint32_t>(zeroRun));
            i += static_cast<std::size_t>(zeroRun);  // the run stands for lengths that are 0
        }
    }
}

inline void PutBlock(BitWriter& w, const Block& b) {
    w.Put(16, b.Count.value_or(static_cast<std::uint16_t>(b.Tokens.size())));
    PutAuxTable(w, b.CodeLenLens, b.CodeLenSingle, 5, 3, b.CodeLenZeroRun.value_or(0));
    if (b.SymLens.empty()) {
        w.Put(9, 0);
        w.Put(9, static_cast<std::uint32_t>(b.SymSingle));
    } else {
        // Each literal-and-length length as one code-length symbol: 0 for a zero, len + 2 otherwise.
        const auto codes = CanonicalCodes(b.CodeLenLens);
        auto put = [&](int sym) {
            if (static_cast<std::size_t>(sym) < b.CodeLenLens.size()) w.Put(b.CodeLenLens[sym], codes[sym]);
        };
        w.Put(9, static_cast<std::uint32_t>(b.SymLens.size()));
        for (std::uint8_t len : b.SymLens) put(len == 0 ? 0 : len + 2);
    }
    PutAuxTable(w, b.PosLens, b.PosSingle, 4, -1, 0);

    const auto symCodes = CanonicalCodes(b.SymLens);
    const auto posCodes = CanonicalCodes(b.PosLens);
    auto putSym = [&](int s) {
        if (static_cast<std::size_t>(s) < b.SymLens.size()) w.Put(b.SymLens[s], symCodes[s]);
    };
    for (const Token& t : b.Tokens) {
        if (t.Literal >= 0) {
            putSym(t.Literal);
            continue;
        }
        putSym(t.Length + 253);
        const int p = t.Distance - 1;
        int j = 0;
        while ((p >> j) != 0) ++j;  // p lies in [2^(j-1), 2^j)
        if (static_cast<std::size_t>(j) < b.PosLens.size()) w.Put(b.PosLens[j], posCodes[j]);
        if (j > 1) w.Put(j - 1, static_cast<std::uint32_t>(p - (1 << (j - 1))));
    }
}

// What the tokens unpack to, with the window starting zeroed.
inline std::vector<std::uint8_t> Expand(const std::vector<Token>& tokens) {
    std::vector<std::uint8_t> out;
    for (const Token& t : tokens) {
        if (t.Literal >= 0) {
            out.push_back(static_cast<std::uint8_t>(t.Literal));
            continue;
        }
        for (int i = 0; i < t.Length; ++i) {
            const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(out.size()) - t.Distance;
            out.push_back(from >= 0 ? out[static_cast<std::size_t>(from)] : 0);
        }
    }
    return out;
}

inline std::uint16_t Crc16(const std::vector<std::uint8_t>& data) { return Lha::Crc16(data.data(), data.size()); }

// A level-0 archive with one -lh5- member holding `packed`, and the closing zero byte.
inline std::vector<std::uint8_t> MakeArchive(const std::vector<std::uint8_t>& packed, std::uint32_t originalSize,
                                             std::uint16_t crc, const std::string& name = "TEST.BIN") {
    std::vector<std::uint8_t> a;
    auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) a.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    a.push_back(static_cast<std::uint8_t>(22 + name.size()));
    a.push_back(0);
    for (char c : std::string("-lh5-")) a.push_back(static_cast<std::uint8_t>(c));
    le32(static_cast<std::uint32_t>(packed.size()));
    le32(originalSize);
    le32(0x5A210000);  // a fixed DOS time stamp
    a.push_back(0x20);
    a.push_back(0);
    a.push_back(static_cast<std::uint8_t>(name.size()));
    for (char c : name) a.push_back(static_cast<std::uint8_t>(c));
    a.push_back(static_cast<std::uint8_t>(crc));
    a.push_back(static_cast<std::uint8_t>(crc >> 8));
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < a.size(); ++i) sum = static_cast<std::uint8_t>(sum + a[i]);
    a[1] = sum;
    a.insert(a.end(), packed.begin(), packed.end());
    a.push_back(0);
    return a;
}

// An archive of one block; the member's size and CRC are those of the tokens' expansion.
inline std::vector<std::uint8_t> BlockArchive(const Block& b, std::optional<std::uint32_t> originalSize = {}) {
    BitWriter w;
    PutBlock(w, b);
    const auto expected = Expand(b.Tokens);
    return MakeArchive(w.Finish(), originalSize.value_or(static_cast<std::uint32_t>(expected.size())), Crc16(expected));
}

// Unpacks with Debian's lhasa, which also checks the member's CRC. Empty when it fails.
inline std::optional<std::vector<std::uint8_t>> LhasaUnpack(const std::vector<std::uint8_t>& archive) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto path = dir / ("vx_lh5_" + std::to_string(::getpid()) + ".lzh");
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    }
    const std::string command = "lhasa pq '" + path.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, 65536> buf;
    std::size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    const int status = ::pclose(pipe);
    std::filesystem::remove(path);
    if (status != 0) return std::nullopt;
    return out;
}

}  // namespace Lh5Test
