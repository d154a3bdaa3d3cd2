#pragma once
// Canonical Huffman tables of the -lh5- method: a direct lookup on the top bits of the bit
// window, and tree nodes for the codes longer than the lookup width.

#include <cstdint>

namespace Lh5 {

struct CodeTable {
    std::uint16_t* Lookup;  // 1 << LookupBits entries: a symbol, or a tree node for longer codes
    int LookupBits;
    std::uint8_t* CodeLen;  // SymbolCount code lengths, 0 for an unused symbol
    int SymbolCount;        // values below it are symbols, values from it upward tree nodes
};

struct TreeNodes {
    std::uint16_t* Zero;  // child on a 0 bit
    std::uint16_t* One;   // child on a 1 bit
    int Size;             // nodes are taken from the table's SymbolCount up to Size - 1
};

// Builds the lookup and tree of `table` from its code lengths. Returns false, building nothing
// usable, when the lengths are not a complete prefix code (an all-zero set, which decodes as
// symbol 0 in no bits, is allowed) or the tree would need more nodes than it has.
bool BuildTable(const CodeTable& table, const TreeNodes& tree);

// A table that stands for one symbol, decoded in no bits.
void SetSingleSymbol(const CodeTable& table, std::uint16_t symbol);

// The symbol at the front of `window`. Every value reached in a table that BuildTable or
// SetSingleSymbol made is a symbol below SymbolCount.
inline std::uint16_t DecodeSymbol(const CodeTable& table, const TreeNodes& tree, std::uint16_t window) {
    std::uint16_t s = table.Lookup[window >> (16 - table.LookupBits)];
    if (s >= table.SymbolCount) {
        unsigned mask = 1u << (15 - table.LookupBits);
        do {
            s = (window & mask) ? tree.One[s] : tree.Zero[s];
            mask >>= 1;
        } while (s >= table.SymbolCount && mask != 0);
    }
    return s;
}

}  // namespace Lh5
