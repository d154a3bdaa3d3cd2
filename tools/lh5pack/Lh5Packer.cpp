/*
 * Compresses a byte string with -lh5- and wraps it in a one-member LHA archive. PackLh5Archive
 * checks the name, then CompressLh5 turns the data into tokens and cuts them into blocks. For each
 * block WriteBlock counts symbols, builds the Huffman codes, and writes the tables before the
 * tokens that depend on them. One BitWriter serves all blocks, so a block may start in the middle
 * of a byte. The header is assembled after compression because it holds the packed size.
 */
#include "Lh5Packer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string>

#include "Lh5Huffman.h"
#include "Lh5Matcher.h"
#include "archive/LhaBytes.h"

using namespace lh5pack;

namespace {

// -lh5- alphabet sizes and the widths of the table counts in a block header.
constexpr int kLiteralSymbols = 256 + kMaxMatch - kMinMatch + 1;  // 510
// Distances reach 8191, so p = distance - 1 is at most 8190, which has 13 bits: symbols 0..13.
constexpr int kPositionSymbols = 14;
constexpr int kLengthSymbols = 19;  // the code-length code: 3 zero-run symbols + lengths 1..16
constexpr int kLiteralCountBits = 9;
constexpr int kPositionCountBits = 4;
constexpr int kLengthCountBits = 5;
// After the third code-length code length a 2-bit count of zero lengths follows.
constexpr int kLengthZeroRunAfter = 3;
// The block header counts its symbols in 16 bits.
constexpr std::size_t kMaxBlockSymbols = 0xFFFF;

// The header length byte stores 22 plus the name length and cannot exceed 255, which leaves 233
// bytes for the name.
constexpr std::size_t kMaxNameLength = 255 - 22;
// 1990-01-01 00:00:00 as an MS-DOS date and time: fixed, so the archive is reproducible.
constexpr std::uint32_t kTimeStamp = ((10u << 9 | 1u << 5 | 1u) << 16) | 0u;
constexpr std::uint8_t kAttributeArchive = 0x20;

// Collects bits into bytes, most significant bit first. acc_ holds the filled_ bits (0..7) not yet
// pushed to bytes_.
class BitWriter {
public:
    // A count of 0 writes nothing. Codes with a single symbol, whose lengths are all 0, and steps
    // without extra bits rely on this.
    void Put(int count, std::uint32_t value) {
        for (int bit = count - 1; bit >= 0; --bit) {
            acc_ = static_cast<std::uint8_t>(acc_ << 1 | ((value >> bit) & 1u));
            if (++filled_ == 8) {
                bytes_.push_back(acc_);
                acc_ = 0;
                filled_ = 0;
            }
        }
    }
    void Put(const HuffmanCode& code, int symbol) { Put(code.lengths[symbol], code.codes[symbol]); }

    // Pads the last byte with zero bits.
    std::vector<std::uint8_t> Finish() {
        if (filled_ != 0) Put(8 - filled_, 0);
        // The buffer is moved out, so the writer must not be used after this.
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint8_t acc_ = 0;
    int filled_ = 0;
};

// Literals and match lengths share one alphabet: bytes keep 0..255, length 3 becomes 256 and
// length 256 becomes 509.
int LiteralSymbol(const Token& t) { return t.length == 0 ? t.value : 256 + t.length - kMinMatch; }

// Position code: symbol j carries j-1 extra bits; p = distance - 1.
int PositionSymbol(unsigned p) {
    // The result is the bit length of p: 0 gives 0, 1 gives 1, 2 and 3 give 2, and 8190 gives 13.
    int j = 0;
    while (p != 0) {
        ++j;
        p >>= 1;
    }
    return j;
}

// Lengths of the literal table as code-length symbols: 0 for one zero, 1 for 3..18 zeros
// (4 extra bits), 2 for 20 or more zeros (9 extra bits), k+2 for length k.
struct LengthStep {
    int symbol;
    int extraBits;
    unsigned extra;
};

std::vector<LengthStep> LiteralLengthSteps(const std::vector<std::uint8_t>& lengths, int count) {
    std::vector<LengthStep> steps;
    int i = 0;
    while (i < count) {
        if (lengths[i] != 0) {
            steps.push_back({lengths[i] + 2, 0, 0});
            ++i;
            continue;
        }
        int run = 0;
        while (i < count && lengths[i] == 0) {
            ++i;
            ++run;
        }
        if (run <= 2) {
            for (int k = 0; k < run; ++k) steps.push_back({0, 0, 0});
        } else if (run <= 18) {
            steps.push_back({1, 4, unsigned(run - 3)});
        } else if (run == 19) {
            // 19 falls between the two run symbols, which cover 3..18 and 20 upwards, so it is
            // split into one zero and a run of 18 (15 + 3).
            steps.push_back({0, 0, 0});
            steps.push_back({1, 4, 15});
        } else {
            // The 9 bits suffice: with at least two coded symbols among 510, a run has at most 508
            // zeros, stored as 488.
            steps.push_back({2, kLiteralCountBits, unsigned(run - 20)});
        }
    }
    return steps;
}

// Number of entries up to the last nonzero length. Zeros after it are left out of the stored
// table, so the last stored length is nonzero.
int TrimmedCount(const std::vector<std::uint8_t>& lengths) {
    int n = static_cast<int>(lengths.size());
    while (n > 0 && lengths[n - 1] == 0) --n;
    return n;
}

// Writes a code-length or position table: count, then each length in 3 bits, lengths of 7
// and more as 7 followed by one 1 bit per extra step and a closing 0 bit.
void WriteShortTable(BitWriter& out, const HuffmanCode& code, int countBits, int zeroRunAfter) {
    const int n = TrimmedCount(code.lengths);
    out.Put(countBits, unsigned(n));
    int i = 0;
    while (i < n) {
        const int len = code.lengths[i++];
        // Length 7 takes 4 bits, (1 << 4) - 2 = 1110; length 8 takes 5 bits, 11110.
        if (len <= 6)
            out.Put(3, unsigned(len));
        else
            out.Put(len - 3, (1u << (len - 3)) - 2);
        // i has already moved on, so this is true right after the third length. The position table
        // passes -1, which i never equals, and so has no such field.
        if (i == zeroRunAfter) {
            // The run never reaches past the stored count, so strict readers accept it too.
            int zeros = 0;
            // At most three zeros are skipped, the most that the 2-bit count can express.
            while (i < std::min(n, zeroRunAfter + 3) && code.lengths[i] == 0) {
                ++i;
                ++zeros;
            }
            out.Put(2, unsigned(zeros));
        }
    }
}

// A count of 0 marks a table with one symbol, whose number follows in the same width. That symbol
// then costs no bits in the token stream.
void WriteSingle(BitWriter& out, int countBits, int symbol) {
    out.Put(countBits, 0);
    out.Put(countBits, unsigned(symbol));
}

void WriteBlock(BitWriter& out, std::span<const Token> tokens) {
    std::vector<std::uint32_t> literalFreq(kLiteralSymbols, 0), positionFreq(kPositionSymbols, 0);
    for (const Token& t : tokens) {
        // Counting must use the same symbol mapping as the output loop below; a symbol missed here
        // would get length 0 and vanish from the stream.
        ++literalFreq[LiteralSymbol(t)];
        if (t.length != 0) ++positionFreq[PositionSymbol(t.value - 1u)];
    }
    const HuffmanCode literal = BuildHuffmanCode(literalFreq);
    const HuffmanCode position = BuildHuffmanCode(positionFreq);

    out.Put(16, static_cast<std::uint32_t>(tokens.size()));
    if (literal.used >= 2) {
        const int n = TrimmedCount(literal.lengths);
        const std::vector<LengthStep> steps = LiteralLengthSteps(literal.lengths, n);
        std::vector<std::uint32_t> lengthFreq(kLengthSymbols, 0);
        for (const LengthStep& s : steps) ++lengthFreq[s.symbol];
        const HuffmanCode lengthCode = BuildHuffmanCode(lengthFreq);
        // The steps can all share one symbol: with only literals 0 and 1 in use, both have length
        // 1, so both steps are symbol 3. The loop below then writes no bits for them.
        if (lengthCode.used >= 2)
            WriteShortTable(out, lengthCode, kLengthCountBits, kLengthZeroRunAfter);
        else
            WriteSingle(out, kLengthCountBits, lengthCode.single);
        out.Put(kLiteralCountBits, unsigned(n));
        for (const LengthStep& s : steps) {
            out.Put(lengthCode, s.symbol);
            out.Put(s.extraBits, s.extra);
        }
    } else {
        // The code-length table has nothing to describe here but keeps its place in the block. A
        // one-byte input takes this path: 16 + 10 + 18 + 8 = 52 bits, padded to 7 bytes.
        WriteSingle(out, kLengthCountBits, 0);
        WriteSingle(out, kLiteralCountBits, literal.single);
    }
    if (position.used >= 2)
        WriteShortTable(out, position, kPositionCountBits, -1);
    else
        WriteSingle(out, kPositionCountBits, position.single);

    for (const Token& t : tokens) {
        out.Put(literal, LiteralSymbol(t));
        if (t.length == 0) continue;
        const unsigned p = t.value - 1u;
        const int j = PositionSymbol(p);
        out.Put(position, j);
        // The top set bit of p is implied by j, so only the bits below it are written. Distance
        // 100 gives p = 99, j = 7 and the extra value 99 - 64 = 35 in 6 bits. For j of 0 or 1 the
        // symbol alone determines p.
        if (j > 1) out.Put(j - 1, p & ((1u << (j - 1)) - 1));
    }
}

std::vector<std::uint8_t> CompressLh5(std::span<const std::uint8_t> data) {
    const std::vector<Token> tokens = FindMatches(data);
    BitWriter out;
    // Blocks are limited by tokens, not bytes. Matches were found over the whole input, so they
    // may reach back into earlier blocks. Empty input has no tokens and yields no block.
    for (std::size_t first = 0; first < tokens.size(); first += kMaxBlockSymbols) {
        const std::size_t count = std::min(kMaxBlockSymbols, tokens.size() - first);
        WriteBlock(out, std::span(tokens).subspan(first, count));
    }
    return out.Finish();
}

void CheckMemberName(std::string_view name) {
    if (name.empty()) throw std::invalid_argument("lh5 archive: the member name is empty");
    if (name.size() > kMaxNameLength)
        throw std::invalid_argument("lh5 archive: the member name is longer than " + std::to_string(kMaxNameLength) +
                                    " bytes");
    if (name == "." || name == "..")
        throw std::invalid_argument("lh5 archive: the member name \"" + std::string(name) + "\" is not a file name");
    for (char c : name) {
        if (c == '/' || c == '\\')
            throw std::invalid_argument("lh5 archive: the member name \"" + std::string(name) +
                                        "\" has a directory part");
        // Without the cast, bytes from 0x80 up would be negative where char is signed and be
        // rejected as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            throw std::invalid_argument("lh5 archive: the member name has a control character");
    }
}

// Low byte first: 0x1234 in 2 bytes becomes 34 12.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

}  // namespace

std::vector<std::uint8_t> PackLh5Archive(std::string_view memberName, std::span<const std::uint8_t> data) {
    CheckMemberName(memberName);
    if (data.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("lh5 archive: the data are larger than 4 GiB");
    const std::vector<std::uint8_t> packed = CompressLh5(data);
    if (packed.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("lh5 archive: the packed data are larger than 4 GiB");

    std::vector<std::uint8_t> archive;
    // 24 is the two leading bytes plus 22 fixed header bytes; the last 1 is the end marker.
    archive.reserve(24 + memberName.size() + packed.size() + 1);
    archive.push_back(static_cast<std::uint8_t>(22 + memberName.size()));  // header length minus 2
    archive.push_back(0);                                                  // checksum, set below
    for (char c : std::string_view("-lh5-")) archive.push_back(static_cast<std::uint8_t>(c));
    PutLe(archive, static_cast<std::uint32_t>(packed.size()), 4);
    PutLe(archive, static_cast<std::uint32_t>(data.size()), 4);
    PutLe(archive, kTimeStamp, 4);
    archive.push_back(kAttributeArchive);
    archive.push_back(0);  // header level
    archive.push_back(static_cast<std::uint8_t>(memberName.size()));
    for (char c : memberName) archive.push_back(static_cast<std::uint8_t>(c));
    // The CRC covers the unpacked data, not the compressed bytes.
    PutLe(archive, Lha::Crc16(data.data(), data.size()), 2);

    // The checksum is the byte sum of the header after its first two bytes.
    unsigned sum = 0;
    // archive holds just the header at this point, so the sum must be taken before the packed data
    // are appended. Only its low 8 bits are stored.
    for (std::size_t k = 2; k < archive.size(); ++k) sum += archive[k];
    archive[1] = static_cast<std::uint8_t>(sum);

    archive.insert(archive.end(), packed.begin(), packed.end());
    archive.push_back(0);  // end of archive
    return archive;
}
