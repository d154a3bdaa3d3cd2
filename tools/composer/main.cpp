// ymcompose SCORE OUT.ym: turns a score into a YM3! register dump and lists its sections.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "ReplaceFile.h"
#include "Score.h"

// Reads a whole score into memory, compiles it to register frames and a YM3! byte image, and hands
// that image to ReplaceFile. Nothing is written until parsing, composing and encoding have all
// succeeded, so a ScoreError ends the run with OUT.ym untouched. The section list is printed last,
// and only for a song that was saved. Exit status is 2 for wrong usage and 1 for a failure.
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

    if (const std::string error = ReplaceFile(outPath, song); !error.empty()) {
        std::cerr << "ymcompose: " << error << '\n';
        return 1;
    }

    for (const composer::Section& s : frames.sections) {
        // Both ends of the range are inclusive, hence the minus 1: 64 frames from frame 128 print
        // as 128..191.
        std::cout << "frames " << s.firstFrame << ".." << s.firstFrame + s.frames - 1 << "  " << s.pattern;
        if (s.transpose != 0) std::cout << " transpose " << s.transpose;
        std::cout << '\n';
    }
    std::cout << "ymcompose: " << frames.regs[0].size() << " frames, " << song.size() << " bytes\n";
    return 0;
}
