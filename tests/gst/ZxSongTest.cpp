// VTX and PSG songs through the element: a VTX's stated stereo layout plays unless the property
// names one, the chip property changes the levels that play, and a VTX's texts and year arrive
// as tags.

#include "Songs.h"

namespace {

using namespace gsttest;

// Plays a song from the shared folder through the given element to the end of the stream. The caps
// after the element fix the format, rate and channels, so the output of two runs can be compared
// byte for byte.
Result Decode(const std::string& file, const std::string& element) {
    return RunToEnd(FileSource(SongFolder::Get().Path(file)) + " ! " + element +
                    " ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! fakesink name=out");
}

TEST(ZxSongs, StatedLayoutPlaysUnlessTheLayoutIsSet) {
    const Result stated = Decode("song.vtx", "ymdec");
    const Result four = Decode("song.vtx", "ymdec stereo-layout=4");
    // The header of song.vtx states layout 4, so naming 4 must give the same samples as naming
    // none, and 1 must give others.
    const Result one = Decode("song.vtx", "ymdec stereo-layout=1");
    ASSERT_EQ(stated.Error, "");
    ASSERT_GT(stated.Data.size(), 100000u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both buffers.
    EXPECT_TRUE(stated.Data == four.Data);
    EXPECT_FALSE(stated.Data == one.Data);
    // The property reads back the layout that plays.
    Pipeline p(FileSource(SongFolder::Get().Path("song.vtx")) + " ! ymdec name=dec ! fakesink name=out");
    // Preroll ends when a first buffer reaches the sink, so by then the decoder has read the
    // header that states the layout.
    ASSERT_TRUE(p.Preroll());
    // The lookup returns a reference of its own, which has to be given back below.
    GstElement* dec = gst_bin_get_by_name(GST_BIN(p.Element()), "dec");
    guint layout = 0;
    g_object_get(dec, "stereo-layout", &layout, nullptr);
    gst_object_unref(dec);
    EXPECT_EQ(layout, 4u);
}

struct ChipCase {
    const char* File;
    const char* Other;  // the chip that is not the song's own
};

// Naming the song's own chip changes nothing; naming the other changes the output.
class ChipProperty : public testing::TestWithParam<ChipCase> {};

TEST_P(ChipProperty, NamesTheChipWhoseLevelsPlay) {
    const ChipCase& c = GetParam();
    const Result own = Decode(c.File, "ymdec");
    const Result other = Decode(c.File, std::string("ymdec chip=") + c.Other);
    // Picks the chip that Other is not: for song.vtx Other is "ym", so this names "ay"; for ym3.ym
    // it names "ym".
    const Result named = Decode(c.File, std::string("ymdec chip=") + (std::string(c.Other) == "ay" ? "ym" : "ay"));
    ASSERT_EQ(own.Error, "");
    ASSERT_EQ(other.Error, "");
    // With equal lengths, the difference checked next must lie in the sample values, not in how
    // long the song plays.
    ASSERT_EQ(own.Data.size(), other.Data.size());
    EXPECT_FALSE(own.Data == other.Data);
    EXPECT_TRUE(own.Data == named.Data);
}

INSTANTIATE_TEST_SUITE_P(Songs, ChipProperty,
                         testing::Values(ChipCase{"song.vtx", "ym"}, ChipCase{"song.psg", "ym"},
                                         ChipCase{"ym3.ym", "ay"}));

TEST(ZxSongs, ChipPropertyDefaultsToTheSongsOwn) {
    GstElement* dec = gst_element_factory_make("ymdec", nullptr);
    ASSERT_NE(dec, nullptr);
    gint chip = -1;
    g_object_get(dec, "chip", &chip, nullptr);
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(dec), "chip");
    ASSERT_NE(spec, nullptr);
    // The property is read as a plain number; its enum class turns that into the nick a pipeline
    // description would use, and gives null for a number outside the enum.
    const GEnumValue* value = g_enum_get_value(G_PARAM_SPEC_ENUM(spec)->enum_class, chip);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->value_nick, "song");
    gst_object_unref(dec);
}

TEST(ZxSongs, VtxTextsAndYearArriveAsTags) {
    const Result got = RunToEnd(FileSource(SongFolder::Get().Path("vtx.lzh")) +
                                " ! decodebin ! audio/x-raw,format=S16LE ! fakesink name=out");
    ASSERT_EQ(got.Error, "");
    // A tag that did not arrive reads as "", so it fails its own comparison instead of throwing
    // from at().
    const auto tag = [&](const char* name) { return got.Tags.count(name) ? got.Tags.at(name) : ""; };
    EXPECT_EQ(tag(GST_TAG_TITLE), "Vtx tune");
    EXPECT_EQ(tag(GST_TAG_ARTIST), "Vtx Author");
    EXPECT_EQ(tag(GST_TAG_ALBUM), "Some Program");
    EXPECT_EQ(tag(GST_TAG_APPLICATION_NAME), "Some Tracker");
    EXPECT_EQ(tag(GST_TAG_COMMENT), "a comment");
    EXPECT_EQ(tag(GST_TAG_DATE_TIME), "1987");
    EXPECT_EQ(tag(GST_TAG_AUDIO_CODEC), "VTX (AY-3-8910)");
    EXPECT_EQ(tag(GST_TAG_CONTAINER_FORMAT), "LHA");

    const Result psg = RunToEnd(FileSource(SongFolder::Get().Path("song.psg")) +
                                " ! decodebin ! audio/x-raw,format=S16LE ! fakesink name=out");
    ASSERT_EQ(psg.Error, "");
    EXPECT_EQ(psg.Tags.count(GST_TAG_AUDIO_CODEC) ? psg.Tags.at(GST_TAG_AUDIO_CODEC) : "", "PSG (AY-3-8910)");
    // The PSG song has no year to give, so no date may be made up for it.
    EXPECT_EQ(psg.Tags.count(GST_TAG_DATE_TIME), 0u);
}

}  // namespace
