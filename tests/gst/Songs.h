#pragma once
// The songs the plugin's tests play: short songs of every format made by the test's own builder,
// the same packed by an independent archiver at several header levels and methods, and files
// that are refused.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GstRun.h"
#include "Lh5Packer.h"
#include "tests/player/SongKinds.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/VtxPsgBuilder.h"

namespace gsttest {

namespace fs = std::filesystem;

// A YM6! song with texts (a Latin-1 byte in the title) and every effect, 3 seconds long.
inline Bytes TaggedSong(int frames = 150) {
    ymtest::YmFileSpec spec;
    spec.Magic = "YM6!";
    spec.LoopFrame = 40;
    for (int i = 0; i < frames; ++i) spec.Frames.push_back(songkinds::EffectFrame("YM6!", i));
    spec.Drums = {ymtest::Ramp(500), ymtest::Ramp(90)};
    spec.Title = "Caf\xe9 tune";
    spec.Author = "Test Author";
    spec.Comment = "  made for the tests  ";
    return ymtest::BuildYmFile(spec);
}

// The frames of the YM3! song the VTX and PSG songs are made from: 3 seconds.
inline std::vector<ymtest::Frame> ZxFrames() {
    std::vector<ymtest::Frame> frames;
    for (int i = 0; i < 150; ++i) frames.push_back(songkinds::MovingFrame(i));
    return frames;
}

// A VTX song for the AY-3-8910 with every text, a year and a stereo layout of its own (4: A right,
// B left, C centre), its register data packed by the project's own packer.
inline Bytes TaggedVtx() {
    ymtest::VtxFileSpec spec;
    spec.Id = "ay";
    spec.Stereo = 4;
    spec.LoopFrame = 30;
    spec.Clock = 1773400;
    spec.Year = 1987;
    spec.Texts = {"Vtx tune", "Vtx Author", "Some Program", "Some Tracker", "a comment"};
    const Bytes registers = ymtest::RegisterMajor(ZxFrames());
    spec.UnpackedSize = static_cast<std::uint32_t>(registers.size());
    return ymtest::BuildVtxFile(spec, ymtest::PackedStreamOf(PackLh5Archive("regs", registers)));
}

// The songs and archives, written once per test program into a folder of its own.
class SongFolder {
public:
    static const SongFolder& Get() {
        static const SongFolder folder;
        return folder;
    }

    fs::path Path(const std::string& name) const { return dir_ / name; }

    // Raw songs of every format that plays, by file name.
    static const std::vector<std::string>& RawSongs() {
        static const std::vector<std::string> names = {"ym2.ym", "ym3.ym", "ym3b.ym", "ym5.ym", "ym5flat.ym", "ym6.ym"};
        return names;
    }

private:
    SongFolder() : dir_(vxtest::ScratchFolder("vx_gst_", "songs")) {
        const auto& kinds = songkinds::AllKinds();
        for (std::size_t k = 0; k < kinds.size(); ++k)
            WriteFile(dir_ / RawSongs()[k], songkinds::BuildSong(kinds[k], 150));
        WriteFile(dir_ / "tagged.ym", TaggedSong());
        WriteFile(dir_ / "song.vtx", TaggedVtx());
        WriteFile(dir_ / "song.psg", ymtest::BuildPsgFile(ZxFrames()));
        WriteFile(dir_ / "vtx.lzh", PackLh5Archive("song.vtx", ReadFile(dir_ / "song.vtx")));
        WriteFile(dir_ / "psg.lzh", PackLh5Archive("song.psg", ReadFile(dir_ / "song.psg")));
        // Long songs of different formats, packed by the project's own packer.
        WriteFile(dir_ / "long-lh5.lzh", PackLh5Archive("long5.ym", songkinds::BuildSong(kinds[3], 600)));
        WriteFile(dir_ / "long6-lh5.lzh", PackLh5Archive("long6.ym", songkinds::BuildSong(kinds[5], 600)));

        Bytes text(3000);
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>("a song it is not\n"[i % 17]);
        WriteFile(dir_ / "readme.txt", text);
        Pack();
    }

    void Pack() const {
        // Level and method: jlha's a<level>[o<5|6|7>|z]; the text first where a song follows it.
        const std::string cd = "cd " + Quoted(dir_) + " && ";
        const char* commands[] = {
            "jlha a0q lh5-level0.lzh tagged.ym",       "jlha a1o6q lh6-level1.lzh tagged.ym",
            "jlha a2o7q lh7-level2.lzh tagged.ym",     "jlha a1zq lh0-level1.lzh tagged.ym",
            "jlha a2q text-then-song.lzh readme.txt tagged.ym", "jlha a0q text.lzh readme.txt",
        };
        for (const char* command : commands) {
            if (std::system((cd + command + " >/dev/null 2>&1").c_str()) != 0)
                ADD_FAILURE() << "jlha could not make an archive: " << command;
        }
    }

    fs::path dir_;
};

}  // namespace gsttest
