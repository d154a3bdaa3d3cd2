/*
 * Keeps one process-wide table of byte resources, filled by embedded tables and by run-time
 * registration. A reader finds an entry, loads it to pin it, reads its bytes and size through the
 * handle, and frees it. Entries are shared between the table and the list of loaded ones, so bytes
 * registered at run time live until both have let go. One mutex guards both lists.
 */
#include "platform/Resources.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace Resources {

struct ResourceEntry {
    std::string Type;
    std::string Name;
    const std::uint8_t* Bytes = nullptr;
    std::size_t Size = 0;
    std::vector<std::uint8_t> Owned;  // bytes of a resource registered at run time
};

namespace {

struct Table {
    std::mutex Lock;
    // shared_ptr keeps a removed entry alive while a loader still holds it.
    std::vector<std::shared_ptr<ResourceEntry>> Entries;
    // One element for each successful LoadResource: an entry loaded twice needs two FreeResource
    // calls.
    std::vector<std::shared_ptr<ResourceEntry>> Loaded;
};

// Built on first use, so registrations that run during static initialisation find it ready
// whatever the order of the source files.
Table& TheTable() {
    static Table table;
    return table;
}

bool SameText(std::string_view a, std::string_view b) {
    // Passing both ends makes texts of different length unequal instead of reading past the
    // shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
        return up(x) == up(y);
    });
}

// The caller must hold the table's Lock for as long as it uses the iterator. Among duplicates the
// first entry wins.
std::vector<std::shared_ptr<ResourceEntry>>::iterator Lookup(Table& table, std::string_view type,
                                                             std::string_view name) {
    return std::find_if(table.Entries.begin(), table.Entries.end(),
                        [&](const auto& e) { return SameText(e->Type, type) && SameText(e->Name, name); });
}

}  // namespace

EmbeddedTableRegistration::EmbeddedTableRegistration(const EmbeddedResource* table, std::size_t count) {
    Table& t = TheTable();
    std::lock_guard guard(t.Lock);
    for (std::size_t i = 0; i < count; ++i) {
        auto entry = std::make_shared<ResourceEntry>();
        entry->Type = table[i].Type;
        entry->Name = table[i].Name;
        // Embedded bytes are not copied, so the generated table must outlive the entry.
        entry->Bytes = table[i].Bytes;
        entry->Size = table[i].Size;
        t.Entries.push_back(std::move(entry));
    }
}

// The handle is not pinned yet; only LoadResource keeps the entry alive.
ResourceHandle FindResource(std::string_view type, std::string_view name) {
    Table& t = TheTable();
    std::lock_guard guard(t.Lock);
    auto it = Lookup(t, type, name);
    return it == t.Entries.end() ? nullptr : it->get();
}

ResourceHandle LoadResource(ResourceHandle found) {
    if (!found) return nullptr;
    Table& t = TheTable();
    std::lock_guard guard(t.Lock);
    for (const auto& e : t.Entries) {
        // Compares addresses only, so found is not read before it is known to be in the table.
        if (e.get() == found) {
            t.Loaded.push_back(e);
            return found;
        }
    }
    return nullptr;  // removed since it was found
}

const std::uint8_t* LockResource(ResourceHandle loaded) { return loaded ? loaded->Bytes : nullptr; }

std::size_t SizeofResource(ResourceHandle loaded) { return loaded ? loaded->Size : 0; }

void FreeResource(ResourceHandle loaded) {
    if (!loaded) return;
    Table& t = TheTable();
    std::lock_guard guard(t.Lock);
    auto it = std::find_if(t.Loaded.begin(), t.Loaded.end(), [&](const auto& e) { return e.get() == loaded; });
    // Drops one pin; if the entry has also left the table and this was the last pin, its bytes are
    // freed here.
    if (it != t.Loaded.end()) t.Loaded.erase(it);
}

void RegisterResource(std::string_view type, std::string_view name, std::vector<std::uint8_t> bytes) {
    auto entry = std::make_shared<ResourceEntry>();
    entry->Type = std::string(type);
    entry->Name = std::string(name);
    entry->Owned = std::move(bytes);
    // Taken after the move, so that it points into the entry's own vector.
    entry->Bytes = entry->Owned.data();
    entry->Size = entry->Owned.size();
    Table& t = TheTable();
    std::lock_guard guard(t.Lock);
    auto it = Lookup(t, type, name);
    // A replaced entry survives only while pinned; its readers go on seeing the old bytes.
    if (it != t.Entries.end()) {
        *it = std::move(entry);
    } else {
        t.Entries.push_back(std::move(entry));
    }
}

bool UnregisterResource(std::string_view type, std::string_view name) {
    Table& t = TheTable();
    std::lock_guard guard(t.Lock);
    auto it = Lookup(t, type, name);
    if (it == t.Entries.end()) return false;
    t.Entries.erase(it);
    return true;
}

}  // namespace Resources
