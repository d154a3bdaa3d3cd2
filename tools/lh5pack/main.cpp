// lh5pack IN OUT.lzh [member-name]: packs one file into an LHA level-0 -lh5- archive.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "Lh5Packer.h"
#include "ReplaceFile.h"

// Loads IN completely, packs it in memory with PackLh5Archive and passes the result to
// ReplaceFile, whose empty return string means success. A rejected name or size is caught before
// that call, so it leaves OUT.lzh untouched. Wrong usage exits with 2, other reported failures
// with 1.
int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: lh5pack IN OUT.lzh [member-name]\n"
                     "Packs the file IN into the LHA archive OUT.lzh as one -lh5- member, named\n"
                     "member-name or, by default, the file name of IN.\n";
        return 2;
    }
    const std::filesystem::path in = argv[1], out = argv[2];
    // The default drops the folders, since a name with a directory part is rejected: data/song.ym
    // becomes song.ym.
    const std::string member = argc == 4 ? argv[3] : in.filename().string();

    std::ifstream file(in, std::ios::binary);
    if (!file) {
        std::cerr << "lh5pack: cannot open " << in << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        std::cerr << "lh5pack: cannot read " << in << '\n';
        return 1;
    }

    std::vector<std::uint8_t> archive;
    try {
        archive = PackLh5Archive(member, data);
    } catch (const std::exception& e) {
        std::cerr << "lh5pack: " << e.what() << '\n';
        return 1;
    }

    if (const std::string error = ReplaceFile(out, archive); !error.empty()) {
        std::cerr << "lh5pack: " << error << '\n';
        return 1;
    }
    std::cout << "lh5pack: " << data.size() << " bytes -> " << archive.size() << " bytes (" << member << ")\n";
    return 0;
}
