#pragma once
// Shared helpers of the ymplay tests: songs on disk, engines loaded from bytes, renders to memory.

#include <poll.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Lh5Packer.h"
#include "player/CYmPlayer.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/YmFileBuilder.h"
#include "ymplay/Options.h"
#include "ymplay/Convert.h"
#include "ymplay/SongFile.h"

namespace ymtest {

inline std::vector<std::uint8_t> Pack(const std::vector<std::uint8_t>& raw, const char* name = "song.ym") {
    return PackLh5Archive(name, raw);
}

// The thread sanitizer's runtime sets a thread's signal state up on the thread's first blocking
// call, and a signal that comes while it does so is lost. A poll that waits for nothing makes that
// call before a test forks a process it will signal, so the child is born with the state set up.
inline void SetUpSignalStateBeforeFork() { poll(nullptr, 0, 0); }

// A fresh folder of the test's own, removed when the test process ends.
inline std::filesystem::path ScratchDir(const std::string& name) { return vxtest::ScratchFolder("ymplay-", name); }

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

struct Rendered {
    bool Loaded = false;
    std::string Reason;
    ymplay::RenderEnd End = ymplay::RenderEnd::SongEnded;
    std::vector<std::uint8_t> Bytes;  // as the renderer wrote them
    std::size_t Values = 0;
};

// Loads the bytes as ymplay does, applies the options and renders the whole song to memory.
inline Rendered RenderBytes(const std::vector<std::uint8_t>& file, const ymplay::Options& opts = {}) {
    Rendered out;
    CYmEngine engine;
    out.Loaded = ymplay::LoadInto(engine, "song.ym", file, out.Reason, opts.Strict);
    if (!out.Loaded) return out;
    const ymplay::OutputSpan span = ymplay::ApplyOptions(engine, opts);
    const std::size_t bytesPerValue = opts.Bits == 8 ? 1 : 2;
    out.End = ymplay::RenderSong(engine, span, [&](const void* values, std::size_t count) {
        auto* p = static_cast<const std::uint8_t*>(values);
        out.Bytes.insert(out.Bytes.end(), p, p + count * bytesPerValue);
        out.Values += count;
        return true;
    });
    return out;
}

inline std::vector<std::int16_t> As16(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> values(bytes.size() / 2);
    std::memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
}

}  // namespace ymtest
