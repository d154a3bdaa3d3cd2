#include "Lh5Matcher.h"

#include <algorithm>

namespace lh5pack {
namespace {

constexpr int kHashBits = 15;
constexpr int kHashSize = 1 << kHashBits;
// Bounds the work per position on repetitive data; longer chains gain almost nothing.
constexpr int kMaxChain = 192;

struct Match {
    int length = 0;
    int distance = 0;
};

class HashChains {
public:
    explicit HashChains(std::span<const std::uint8_t> data)
        : data_(data), head_(kHashSize, -1), prev_(data.size(), -1) {}

    // Adds position `pos` (which must have kMinMatch bytes after it) to its chain.
    void Insert(int pos) {
        const int h = Hash(pos);
        prev_[pos] = head_[h];
        head_[h] = pos;
    }

    // Longest match for the bytes at `pos` among the positions inserted so far.
    Match Longest(int pos) const {
        Match best;
        const int size = static_cast<int>(data_.size());
        const int limit = std::min(kMaxMatch, size - pos);
        if (limit < kMinMatch) return best;
        int candidate = head_[Hash(pos)];
        for (int chain = 0; candidate >= 0 && chain < kMaxChain; ++chain, candidate = prev_[candidate]) {
            const int distance = pos - candidate;
            if (distance > kMaxDistance) break;
            if (data_[candidate + best.length] != data_[pos + best.length]) continue;
            int length = 0;
            while (length < limit && data_[candidate + length] == data_[pos + length]) ++length;
            if (length > best.length) {
                best = {length, distance};
                if (length == limit) break;
            }
        }
        if (best.length < kMinMatch) best = {};
        return best;
    }

private:
    int Hash(int pos) const {
        const unsigned v = (unsigned{data_[pos]} << 16) | (unsigned{data_[pos + 1]} << 8) | data_[pos + 2];
        return static_cast<int>((v * 2654435761u) >> (32 - kHashBits));
    }

    std::span<const std::uint8_t> data_;
    std::vector<int> head_;
    std::vector<int> prev_;
};

}  // namespace

std::vector<Token> FindMatches(std::span<const std::uint8_t> data) {
    std::vector<Token> tokens;
    const int size = static_cast<int>(data.size());
    HashChains chains(data);
    int inserted = 0;  // positions below this are in the chains
    auto insertUpTo = [&](int end) {
        for (; inserted < end && inserted + kMinMatch <= size; ++inserted) chains.Insert(inserted);
        inserted = std::max(inserted, end);
    };

    int pos = 0;
    while (pos < size) {
        insertUpTo(pos);
        Match here = chains.Longest(pos);
        if (here.length >= kMinMatch && here.length < kMaxMatch && pos + 1 < size) {
            // Lazy step: a longer match one byte later is worth a literal now.
            insertUpTo(pos + 1);
            const Match next = chains.Longest(pos + 1);
            if (next.length > here.length) here = {};
        }
        if (here.length >= kMinMatch) {
            tokens.push_back({static_cast<std::uint16_t>(here.length), static_cast<std::uint16_t>(here.distance)});
            pos += here.length;
        } else {
            tokens.push_back({0, data[pos]});
            pos += 1;
        }
    }
    return tokens;
}

}  // namespace lh5pack
