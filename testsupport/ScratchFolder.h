#pragma once
// Folders for tests to write in: each test its own, under the test temporary folder, named with
// the process id so two runs at once (two builds) never share one, and removed when the test
// process ends so runs leave nothing behind.

#include <unistd.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace vxtest {

namespace detail {
struct ScratchFolders {
    std::vector<std::filesystem::path> Made;
    pid_t Owner = ::getpid();
    ~ScratchFolders() {
        if (::getpid() != Owner) return;  // a forked child that exits leaves them to its parent
        std::error_code ec;
        for (const auto& dir : Made) std::filesystem::remove_all(dir, ec);
    }
};
inline ScratchFolders& Scratches() {
    static ScratchFolders folders;
    return folders;
}
}  // namespace detail

// Removes the folder, with all it holds, when the test process ends.
inline void RemoveAtExit(const std::filesystem::path& dir) { detail::Scratches().Made.push_back(dir); }

// A fresh, empty folder named prefix + name + the process id.
inline std::filesystem::path ScratchFolder(const std::string& prefix, const std::string& name) {
    const auto dir = std::filesystem::path(testing::TempDir()) / (prefix + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    RemoveAtExit(dir);
    return dir;
}

}  // namespace vxtest
