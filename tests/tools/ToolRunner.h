#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tooltest {

struct RunResult {
    int exitCode = -1;  // -1 when the program could not be started or was killed
    std::string out;    // what it wrote to stdout
    std::string err;    // what it wrote to stderr
};

// Runs a program with the given arguments (no shell) and collects its output.
RunResult RunTool(const std::vector<std::string>& argv);

// A fresh directory under the system temp folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace tooltest
