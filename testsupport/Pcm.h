#pragma once
// Recorded sound as the tests compare it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vxtest {

// 16-bit little-endian stereo samples as one channel: left and right averaged.
inline std::vector<float> MonoOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<float> mono(bytes.size() / 4);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        std::int16_t lr[2];
        std::memcpy(lr, &bytes[i * 4], 4);
        mono[i] = (lr[0] + lr[1]) * 0.5f;
    }
    return mono;
}

}  // namespace vxtest
