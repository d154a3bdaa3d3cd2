// ymcompose SCORE OUT.ym: turns a score into a YM3! register dump and lists its sections.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Score.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ymcompose SCORE OUT.ym\n"
                     "Writes the song of the score file SCORE as a YM3! file and lists its sections.\n";
        return 2;
    }
    const std::filesystem::path scorePath = argv[1], outPath = argv[2];
    std::ifstream in(scorePath, std::ios::binary);
    if (!in) {
        std::cerr << "ymcompose: cannot open " << scorePath << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    std::vector<std::uint8_t> song;
    composer::Frames frames;
    try {
        frames = composer::Compose(composer::ParseScore(text.str()));
        song = composer::WriteYm3(frames);
    } catch (const composer::ScoreError& e) {
        std::cerr << scorePath.string() << ":" << e.what() << '\n';
        return 1;
    }

    // Write beside the target and rename, so a failed run never leaves a truncated song.
    std::filesystem::path temp = outPath;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
        out.close();
        if (!out) {
            std::cerr << "ymcompose: cannot write " << temp << '\n';
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, outPath, ec);
    if (ec) {
        std::cerr << "ymcompose: cannot write " << outPath << ": " << ec.message() << '\n';
        std::filesystem::remove(temp, ec);
        return 1;
    }

    for (const composer::Section& s : frames.sections) {
        std::cout << "frames " << s.firstFrame << ".." << s.firstFrame + s.frames - 1 << "  " << s.pattern;
        if (s.transpose != 0) std::cout << " transpose " << s.transpose;
        std::cout << '\n';
    }
    std::cout << "ymcompose: " << frames.regs[0].size() << " frames, " << song.size() << " bytes\n";
    return 0;
}
