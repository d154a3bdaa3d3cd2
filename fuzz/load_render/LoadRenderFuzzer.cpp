// Loads arbitrary bytes as a song and, when they load, renders a few buffers of it. The last byte
// picks the settings a player could use (render mode, time base, looping, output format, the
// stated timing, short register data completed) and the one before it the band-limited sample
// rate and, by its lowest bit, the other chip's levels, so that every renderer and both time
// bases of the effects are reached.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/CYmPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One engine for the whole run, as in the program: every load must leave it sound for the next.
    static CYmEngine* const engine = new CYmEngine;
    CYmEngine& e = *engine;

    const std::uint8_t mode = size ? data[size - 1] : 0;
    const std::uint8_t rate = size > 1 ? data[size - 2] : 0;
    if (!e.LoadSongFromMemory("FUZZ.YM", data, size, {.CompleteShortRegisterData = (mode & 0x20) != 0})) return 0;

    const bool bandLimited = (mode & 0x80) != 0;
    RenderSettings settings{
        .Mode = bandLimited ? RenderMode::BandLimited : RenderMode::Exact,
        .SampleRate = bandLimited ? 8000 + rate * 184000u / 255 : RenderLimits::ExactSampleRate,
        .Bits = static_cast<std::uint8_t>((mode & 0x04) ? 8 : (bandLimited && (mode & 0x40)) ? 24 : 16),
        .Channels = static_cast<std::uint8_t>((mode & 0x08) ? 1 : 2),
        .ChipTimeBase = bandLimited || (mode & 0x01) != 0,
        .Request = {.Loop = (mode & 0x02) != 0}};
    // The song's stated clock and frame rate where usable, else a fixed 2 MHz and 50 Hz.
    if (!(mode & 0x10)) {
        settings.Clock = 2000000;
        settings.FrameRateMilli = 50000;
    }
    const ChipModel other = e.Facts().StatedChip == ChipModel::Ym2149 ? ChipModel::Ay38910 : ChipModel::Ym2149;
    if (rate & 1) settings.Chip = other;
    e.Configure(settings);

    // Short buffers of 1,024 values: more runs per second, and frames cut by a full buffer far more
    // often. Each has exactly that size, so a write past it shows under AddressSanitizer.
    const std::size_t bytes = 1024 * std::size_t{e.OutputBits() / 8u};
    std::vector<std::uint8_t> buffer(bytes);
    for (int fill = 0; fill < 4 && !e.HasEnded(); ++fill) {
        const std::size_t written = e.RenderInto(buffer);
        if (written > bytes) __builtin_trap();
        if (!e.HasEnded() && written != bytes) __builtin_trap();
    }
    return 0;
}
