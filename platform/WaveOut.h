#pragma once
// The wave-out device layer: the operations the engine streams through, with the guarantees of
// the platform's wave-out interface. Backends: the real default device, a virtual device for
// tests and a WAV-file sink.
//
// (First cut of the interface: the device-handle and header types the engine record needs.
// The sound work fills in the operations and backends.)

#include <atomic>
#include <cstdint>

namespace WaveOut {

struct Device;
using DeviceHandle = Device*;

constexpr std::uint32_t WHDR_DONE = 0x1;
constexpr std::uint32_t WHDR_PREPARED = 0x2;

// The header that carries one buffer to the device. dwUser is the engine's retired flag.
struct WaveHeader {
    std::uint8_t* lpData = nullptr;
    std::uint32_t dwBufferLength = 0;
    std::atomic<std::uint32_t> dwFlags{0};
    std::atomic<std::uintptr_t> dwUser{0};
    std::uint32_t dwLoops = 0;
};

}  // namespace WaveOut
