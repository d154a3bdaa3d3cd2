#pragma once
// The program's embedded resources: files compiled into the binary (see cmake/EmbedResources.cmake),
// found by type and name, then loaded, locked and freed, as module resources are on the platform
// the program was first written for. Tests may add resources of their own and remove them again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Resources {

struct EmbeddedResource {
    const char* Type;
    const char* Name;
    const unsigned char* Bytes;
    std::size_t Size;
};

// Hands a generated table to the resource table; each embedding binary holds one static instance.
class EmbeddedTableRegistration {
public:
    EmbeddedTableRegistration(const EmbeddedResource* table, std::size_t count);
};

struct ResourceEntry;
using ResourceHandle = const ResourceEntry*;

// Finds a resource by type and name; the comparison ignores ASCII letter case, as module
// resource names do. Returns null when there is none.
ResourceHandle FindResource(std::string_view type, std::string_view name);

// Loading pins the resource so that removing it from the table cannot free its bytes under a reader.
ResourceHandle LoadResource(ResourceHandle found);
const std::uint8_t* LockResource(ResourceHandle loaded);
std::size_t SizeofResource(ResourceHandle loaded);
void FreeResource(ResourceHandle loaded);

// For tests: add (or replace) a resource with a copy of the bytes, and remove it again.
void RegisterResource(std::string_view type, std::string_view name, std::vector<std::uint8_t> bytes);
bool UnregisterResource(std::string_view type, std::string_view name);

}  // namespace Resources
