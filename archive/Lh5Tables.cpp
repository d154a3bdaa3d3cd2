#include "archive/Lh5Tables.h"

#include <algorithm>

namespace Lh5 {

bool BuildTable(const CodeTable& table, const TreeNodes& tree) {
    std::uint32_t count[17] = {};
    for (int s = 0; s < table.SymbolCount; ++s) {
        if (table.CodeLen[s] > 16) return false;
        ++count[table.CodeLen[s]];
    }
    // start[i]: first code of length i, left-aligned to 16 bits. Summed without wrapping, so
    // that an over-full set of lengths cannot pass for a complete one.
    std::uint32_t start[18];
    start[1] = 0;
    for (int i = 1; i <= 16; ++i) start[i + 1] = start[i] + (count[i] << (16 - i));
    if (start[17] != 0x10000 && start[17] != 0) return false;

    const int jut = 16 - table.LookupBits;
    const std::uint32_t lookupSize = 1u << table.LookupBits;
    // Entries not covered by a short code lead into the tree (or are unused); start them empty.
    std::fill(table.Lookup + (start[table.LookupBits + 1] >> jut), table.Lookup + lookupSize, 0);

    int avail = table.SymbolCount;
    const std::uint32_t firstTreeBit = 1u << (15 - table.LookupBits);
    for (int s = 0; s < table.SymbolCount; ++s) {
        const int len = table.CodeLen[s];
        if (len == 0) continue;
        std::uint32_t code = start[len];
        const std::uint32_t next = code + (1u << (16 - len));
        if (len <= table.LookupBits) {
            std::fill(table.Lookup + (code >> jut), table.Lookup + (next >> jut), static_cast<std::uint16_t>(s));
        } else {
            // Node 0 cannot exist (nodes start at SymbolCount), so 0 marks an empty slot; a
            // prefix code never walks through a slot that already holds symbol 0.
            std::uint16_t* slot = &table.Lookup[code >> jut];
            for (int depth = len - table.LookupBits; depth > 0; --depth) {
                if (*slot == 0) {
                    if (avail >= tree.Size) return false;
                    tree.Zero[avail] = tree.One[avail] = 0;
                    *slot = static_cast<std::uint16_t>(avail++);
                }
                slot = (code & firstTreeBit) ? &tree.One[*slot] : &tree.Zero[*slot];
                code <<= 1;
            }
            *slot = static_cast<std::uint16_t>(s);
        }
        start[len] = next;
    }
    return true;
}

void SetSingleSymbol(const CodeTable& table, std::uint16_t symbol) {
    std::fill(table.CodeLen, table.CodeLen + table.SymbolCount, 0);
    std::fill(table.Lookup, table.Lookup + (1u << table.LookupBits), symbol);
}

}  // namespace Lh5
