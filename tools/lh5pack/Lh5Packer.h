#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Packs `data` into an LHA level-0 archive holding one member named `memberName`, compressed
// with the -lh5- method (LZSS over an 8 KiB window, static Huffman blocks). The output is
// deterministic: the member carries a fixed time stamp, so the same input always gives the
// same archive bytes.
//
// Throws std::invalid_argument when the name is empty, too long for a level-0 header
// (more than 233 bytes), holds a directory part ('/' or '\\'), a control character or is
// "." or "..", and std::length_error when the data do not fit the 32-bit size fields.
std::vector<std::uint8_t> PackLh5Archive(std::string_view memberName, std::span<const std::uint8_t> data);
