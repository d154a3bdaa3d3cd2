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

// Chains of earlier positions with the same 3-byte hash. Only the last window of positions is
// ever followed, so the links live in a ring of window size and any input length works.
class HashChains {
public:
    explicit HashChains(std::span<const std::uint8_t> data)
        : data_(data), head_(kHashSize, kNone), prev_(kWindowSize, kNone) {}

    // Adds position `pos` (which must have kMinMatch bytes after it) to its chain.
    void Insert(std::size_t pos) {
        const std::size_t h = Hash(pos);
        prev_[pos % kWindowSize] = head_[h];
        head_[h] = pos;
    }

    // Longest match for the bytes at `pos` among the positions inserted so far.
    Match Longest(std::size_t pos) const {
        Match best;
        const int limit = static_cast<int>(std::min<std::size_t>(kMaxMatch, data_.size() - pos));
        if (limit < kMinMatch) return best;
        std::size_t candidate = head_[Hash(pos)];
        for (int chain = 0; candidate != kNone && chain < kMaxChain; ++chain) {
            // Checked before the link is read: a candidate within the window still owns its slot.
            if (candidate >= pos || pos - candidate > kMaxDistance) break;
            if (data_[candidate + best.length] == data_[pos + best.length]) {
                int length = 0;
                while (length < limit && data_[candidate + length] == data_[pos + length]) ++length;
                if (length > best.length) {
                    best = {length, static_cast<int>(pos - candidate)};
                    if (length == limit) break;
                }
            }
            candidate = prev_[candidate % kWindowSize];
        }
        if (best.length < kMinMatch) best = {};
        return best;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::size_t Hash(std::size_t pos) const {
        const unsigned v = (unsigned{data_[pos]} << 16) | (unsigned{data_[pos + 1]} << 8) | data_[pos + 2];
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    std::span<const std::uint8_t> data_;
    std::vector<std::size_t> head_;
    std::vector<std::size_t> prev_;
};

}  // namespace

std::vector<Token> FindMatches(std::span<const std::uint8_t> data) {
    std::vector<Token> tokens;
    const std::size_t size = data.size();
    HashChains chains(data);
    std::size_t inserted = 0;  // positions below this are in the chains
    auto insertUpTo = [&](std::size_t end) {
        for (; inserted < end && inserted + kMinMatch <= size; ++inserted) chains.Insert(inserted);
        inserted = std::max(inserted, end);
    };

    std::size_t pos = 0;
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
            pos += static_cast<std::size_t>(here.length);
        } else {
            tokens.push_back({0, data[pos]});
            pos += 1;
        }
    }
    return tokens;
}

}  // namespace lh5pack
