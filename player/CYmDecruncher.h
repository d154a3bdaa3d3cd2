#pragma once
// LH5 decruncher: unpacks the first -lh5- member of an LHA level-0 archive.
// (First cut: the decruncher work replaces this with the full class.)

#include <cstdint>
#include <string>

class CYmDecruncher {
public:
    CYmDecruncher() = default;
    virtual ~CYmDecruncher() { delete[] Image; }
    bool LoadFromResource(const std::string& name);

    std::uint8_t* Image = nullptr;
};
