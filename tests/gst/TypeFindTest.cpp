// The type finder names YM songs audio/x-ym: raw songs of every format by their magic (those that
// are refused too, so that the decoder can say why), archives whose song member is one at every
// header level and method; VTX songs audio/x-vtx and PSG songs audio/x-psg, raw or packed; and
// nothing else: not an archive of text, not random bytes, not a file that only starts like a VTX.

#include <gst/base/gsttypefindhelper.h>

#include <random>

#include "Songs.h"

namespace {

using namespace gsttest;

// The caps the type finders give the bytes, or "" when none knows them.
std::string TypeOf(const Bytes& data) {
    GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
    GstCaps* caps = gst_type_find_helper_for_data(nullptr, data.data(), data.size(), &probability);
    if (!caps) return "";
    gchar* text = gst_caps_to_string(caps);
    std::string out = text;
    g_free(text);
    gst_caps_unref(caps);
    return out;
}

struct FileCase {
    const char* File;
    const char* Caps;  // null: not a song
};

class TypeFindFiles : public testing::TestWithParam<FileCase> {};

TEST_P(TypeFindFiles, NamesSongsAndOnlySongs) {
    const Bytes data = ReadFile(SongFolder::Get().Path(GetParam().File));
    ASSERT_FALSE(data.empty());
    const std::string type = TypeOf(data);
    if (GetParam().Caps) {
        EXPECT_EQ(type, GetParam().Caps);
    } else {
        EXPECT_EQ(type.find("audio/x-ym"), std::string::npos) << type;
        EXPECT_EQ(type.find("audio/x-vtx"), std::string::npos) << type;
        EXPECT_EQ(type.find("audio/x-psg"), std::string::npos) << type;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, TypeFindFiles,
    testing::Values(FileCase{"ym2.ym", "audio/x-ym"}, FileCase{"ym3.ym", "audio/x-ym"}, FileCase{"ym3b.ym", "audio/x-ym"},
                    FileCase{"ym5.ym", "audio/x-ym"}, FileCase{"ym5flat.ym", "audio/x-ym"},
                    FileCase{"ym6.ym", "audio/x-ym"}, FileCase{"lh5-level0.lzh", "audio/x-ym"},
                    FileCase{"lh6-level1.lzh", "audio/x-ym"}, FileCase{"lh7-level2.lzh", "audio/x-ym"},
                    FileCase{"lh0-level1.lzh", "audio/x-ym"}, FileCase{"text-then-song.lzh", "audio/x-ym"},
                    FileCase{"song.vtx", "audio/x-vtx"}, FileCase{"vtx.lzh", "audio/x-vtx"},
                    FileCase{"song.psg", "audio/x-psg"}, FileCase{"psg.lzh", "audio/x-psg"},
                    FileCase{"text.lzh", nullptr}, FileCase{"readme.txt", nullptr}),
    [](const testing::TestParamInfo<FileCase>& info) {
        std::string name = info.param.File;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Formats that are known but refused are claimed too, so that the decoder gives the reason.
TEST(TypeFind, RefusedFormatsAreClaimed) {
    for (const char* magic : {"YM4!", "YMT1", "YMT2", "MIX1"}) {
        Bytes data(2000, 0x11);
        for (int i = 0; i < 4; ++i) data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(magic[i]);
        EXPECT_EQ(TypeOf(data), "audio/x-ym") << magic;
    }
}

// Random bytes are not taken for a song, whatever else they are taken for; a raw YM5! song is no
// longer taken for video.
TEST(TypeFind, RandomBytesAreNoSong) {
    std::mt19937 random(7);
    for (int run = 0; run < 20; ++run) {
        Bytes data(4096);
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        EXPECT_NE(TypeOf(data), "audio/x-ym");
    }
    EXPECT_EQ(TypeOf(ReadFile(SongFolder::Get().Path("ym5.ym"))), "audio/x-ym");
}

// A file that starts as a VTX does but whose texts do not end inside it is no song; nor is one
// whose header is cut short. The VTX's first bytes with texts ending inside it are one.
TEST(TypeFind, VtxIsToldByItsWholeHeader) {
    Bytes vtx = ReadFile(SongFolder::Get().Path("song.vtx"));
    ASSERT_EQ(TypeOf(vtx), "audio/x-vtx");
    Bytes noTextEnds(vtx.begin(), vtx.begin() + 16);
    noTextEnds.resize(3000, 'x');
    EXPECT_NE(TypeOf(noTextEnds), "audio/x-vtx");
    EXPECT_NE(TypeOf(Bytes(vtx.begin(), vtx.begin() + 12)), "audio/x-vtx");
    Bytes otherId = vtx;
    otherId[1] = 'x';
    EXPECT_NE(TypeOf(otherId), "audio/x-vtx");
}

// An archive cut short is claimed only while its song member can still be read.
TEST(TypeFind, ArchiveCutShortIsNotClaimed) {
    Bytes data = ReadFile(SongFolder::Get().Path("lh5-level0.lzh"));
    data.resize(data.size() / 2);
    EXPECT_NE(TypeOf(data), "audio/x-ym");
}

}  // namespace
