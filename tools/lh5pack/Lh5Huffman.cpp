#include "Lh5Huffman.h"

#include <algorithm>
#include <array>
#include <functional>
#include <queue>
#include <utility>

namespace lh5pack {
namespace {

// Depth of every used symbol in an unrestricted Huffman tree (ties broken by node number,
// so the result does not depend on the standard library).
std::vector<int> TreeDepths(std::span<const std::uint32_t> freq) {
    const int n = static_cast<int>(freq.size());
    std::vector<int> parent(2 * n, -1);
    using Item = std::pair<std::uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
    for (int s = 0; s < n; ++s)
        if (freq[s] != 0) heap.push({freq[s], s});
    int next = n;
    while (heap.size() > 1) {
        const Item a = heap.top();
        heap.pop();
        const Item b = heap.top();
        heap.pop();
        parent[a.second] = parent[b.second] = next;
        heap.push({a.first + b.first, next++});
    }
    std::vector<int> depth(n, 0);
    for (int s = 0; s < n; ++s) {
        if (freq[s] == 0) continue;
        for (int node = s; parent[node] >= 0; node = parent[node]) ++depth[s];
    }
    return depth;
}

}  // namespace

HuffmanCode BuildHuffmanCode(std::span<const std::uint32_t> freq) {
    const int n = static_cast<int>(freq.size());
    HuffmanCode code;
    code.lengths.assign(n, 0);
    code.codes.assign(n, 0);
    std::vector<int> symbols;
    for (int s = 0; s < n; ++s)
        if (freq[s] != 0) symbols.push_back(s);
    code.used = static_cast<int>(symbols.size());
    if (code.used <= 1) {
        code.single = code.used == 1 ? symbols[0] : 0;
        return code;
    }

    // Count the leaves per depth, folding deeper ones into 16, then restore the Kraft sum:
    // each round drops one 16-bit leaf and moves a shorter leaf one level down.
    const std::vector<int> depth = TreeDepths(freq);
    std::array<int, kMaxCodeLength + 2> count{};
    for (int s : symbols) ++count[std::min(depth[s], kMaxCodeLength)];
    std::uint32_t kraft = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) kraft += std::uint32_t(count[len]) << (kMaxCodeLength - len);
    while (kraft > (1u << kMaxCodeLength)) {
        --count[kMaxCodeLength];
        for (int len = kMaxCodeLength - 1; len > 0; --len) {
            if (count[len] != 0) {
                --count[len];
                count[len + 1] += 2;
                break;
            }
        }
        --kraft;
    }

    // The rarest symbols get the longest codes.
    std::stable_sort(symbols.begin(), symbols.end(), [&](int a, int b) { return freq[a] < freq[b]; });
    auto next = symbols.begin();
    for (int len = kMaxCodeLength; len > 0; --len)
        for (int k = 0; k < count[len]; ++k) code.lengths[*next++] = static_cast<std::uint8_t>(len);

    std::array<std::uint32_t, kMaxCodeLength + 2> start{};
    for (int len = 1; len <= kMaxCodeLength; ++len) {
        int inLength = 0;
        for (int s = 0; s < n; ++s) inLength += code.lengths[s] == len;
        start[len + 1] = (start[len] + inLength) << 1;
    }
    for (int s = 0; s < n; ++s)
        if (code.lengths[s] != 0) code.codes[s] = static_cast<std::uint16_t>(start[code.lengths[s]]++);
    return code;
}

}  // namespace lh5pack
