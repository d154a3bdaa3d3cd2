// The type finder names YM songs audio/x-ym: raw songs of every format by their magic (those that
// are refused too, so that the decoder can say why), archives whose song member is one at every
// header level and method, and nothing else: not an archive of text, not random bytes.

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
    bool IsSong;
};

class TypeFindFiles : public testing::TestWithParam<FileCase> {};

TEST_P(TypeFindFiles, NamesSongsAndOnlySongs) {
    const Bytes data = ReadFile(SongFolder::Get().Path(GetParam().File));
    ASSERT_FALSE(data.empty());
    const std::string type = TypeOf(data);
    if (GetParam().IsSong) {
        EXPECT_EQ(type, "audio/x-ym");
    } else {
        EXPECT_NE(type, "audio/x-ym");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, TypeFindFiles,
    testing::Values(FileCase{"ym2.ym", true}, FileCase{"ym3.ym", true}, FileCase{"ym3b.ym", true},
                    FileCase{"ym5.ym", true}, FileCase{"ym5flat.ym", true}, FileCase{"ym6.ym", true},
                    FileCase{"lh5-level0.lzh", true}, FileCase{"lh6-level1.lzh", true},
                    FileCase{"lh7-level2.lzh", true}, FileCase{"lh0-level1.lzh", true},
                    FileCase{"text-then-song.lzh", true}, FileCase{"text.lzh", false}, FileCase{"readme.txt", false}),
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

// An archive cut short is claimed only while its song member can still be read.
TEST(TypeFind, ArchiveCutShortIsNotClaimed) {
    Bytes data = ReadFile(SongFolder::Get().Path("lh5-level0.lzh"));
    data.resize(data.size() / 2);
    EXPECT_NE(TypeOf(data), "audio/x-ym");
}

}  // namespace
