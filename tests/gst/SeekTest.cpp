// Seeks in time land where an uninterrupted decode is (flushing, accurate, key-unit, back and
// forth); duration and position queries agree with the song; the song's texts, format and
// container arrive as tags.

#include "Songs.h"

namespace {

using namespace gsttest;

constexpr int Rate = 48000;
constexpr std::size_t SampleBytes = 4;  // S16LE stereo

std::string Decoding(const std::string& file, const std::string& element = "ymdec") {
    return FileSource(SongFolder::Get().Path(file)) + " ! " + element +
           " ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! fakesink name=out";
}

// Through decodebin, at the rate the decoder prefers.
std::string Found(const std::string& file) {
    return FileSource(SongFolder::Get().Path(file)) + " ! decodebin ! audio/x-raw,format=S16LE ! fakesink name=out";
}

std::size_t ByteOf(GstClockTime t) { return gst_util_uint64_scale(t, Rate, GST_SECOND) * SampleBytes; }

// Seeks from `start` to `stop` (GST_CLOCK_TIME_NONE: the song's end, also after a seek that had a
// stop) and waits until the seek has settled; what arrived before it is dropped, so the next Play
// collects only what the seek brought.
bool SeekAndSettle(Pipeline& p, GstSeekFlags flags, GstClockTime start, GstClockTime stop = GST_CLOCK_TIME_NONE) {
    const gint64 end = GST_CLOCK_TIME_IS_VALID(stop) ? static_cast<gint64>(stop) : -1;
    if (!gst_element_seek(p.Element(), 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, static_cast<gint64>(start),
                          GST_SEEK_TYPE_SET, end) ||
        !p.Settle())
        return false;
    p.ClearData();
    return true;
}

// Whether `got` is the uninterrupted decode `whole` from byte `from` up to byte `to` (its end when 0).
testing::AssertionResult IsTheWholeDecode(const Bytes& got, const Bytes& whole, std::size_t from, std::size_t to = 0) {
    if (to == 0) to = whole.size();
    if (from > to || to > whole.size()) return testing::AssertionFailure() << "bytes " << from << ".." << to << " are not in the decode";
    if (got.size() != to - from)
        return testing::AssertionFailure() << got.size() << " bytes where the decode has " << to - from;
    if (!std::equal(got.begin(), got.end(), whole.begin() + static_cast<std::ptrdiff_t>(from)))
        return testing::AssertionFailure() << "the bytes differ from the decode's from byte " << from;
    return testing::AssertionSuccess();
}

struct SeekCase {
    const char* Name;
    const char* File;
    GstSeekFlags Flags;
    GstClockTime Position;
};

class SeekLandsInPlace : public testing::TestWithParam<SeekCase> {};

TEST_P(SeekLandsInPlace, GivesWhatTheUninterruptedDecodeHasThere) {
    const SeekCase& c = GetParam();
    const Result whole = RunToEnd(Decoding(c.File));
    ASSERT_EQ(whole.Error, "");
    Pipeline p(Decoding(c.File));
    ASSERT_TRUE(p.Preroll());
    ASSERT_TRUE(SeekAndSettle(p, c.Flags, c.Position));
    gint64 position = -1;
    ASSERT_TRUE(gst_element_query_position(p.Element(), GST_FORMAT_TIME, &position));
    EXPECT_EQ(position, static_cast<gint64>(c.Position));
    const Result after = p.Play();
    ASSERT_EQ(after.Error, "");
    ASSERT_LT(ByteOf(c.Position), whole.Data.size());
    EXPECT_TRUE(IsTheWholeDecode(after.Data, whole.Data, ByteOf(c.Position)));
}

const auto Flushing = GST_SEEK_FLAG_FLUSH;
const auto Accurate = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
const auto KeyUnit = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT);

INSTANTIATE_TEST_SUITE_P(
    Positions, SeekLandsInPlace,
    testing::Values(SeekCase{"FlushingEarly", "tagged.ym", Flushing, 250 * GST_MSECOND},
                    SeekCase{"AccurateMiddle", "tagged.ym", Accurate, 1500 * GST_MSECOND},
                    SeekCase{"KeyUnitLate", "tagged.ym", KeyUnit, 2750 * GST_MSECOND},
                    SeekCase{"PlainSong", "ym3.ym", Accurate, 2 * GST_SECOND},
                    SeekCase{"PackedSong", "lh6-level1.lzh", Accurate, 1 * GST_SECOND}),
    [](const testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.Name); });

// A seek back after playing on: the decoder goes back through the states it kept.
TEST(Seek, BackAfterPlayingGivesTheSameAsForward) {
    const Result whole = RunToEnd(Decoding("tagged.ym"));
    Pipeline p(Decoding("tagged.ym"));
    ASSERT_TRUE(p.Preroll());
    ASSERT_TRUE(SeekAndSettle(p, Accurate, 2 * GST_SECOND));
    ASSERT_TRUE(SeekAndSettle(p, Accurate, 500 * GST_MSECOND));
    const Result after = p.Play();
    EXPECT_TRUE(IsTheWholeDecode(after.Data, whole.Data, ByteOf(500 * GST_MSECOND)));
}

struct DurationCase {
    const char* Element;
    gint64 Expected;  // -1: none (a song that loops for ever)
};

// 150 frames at 50 Hz; the loop (from frame 40) two more times adds 2 x 110 frames.
class DurationQuery : public testing::TestWithParam<DurationCase> {};

TEST_P(DurationQuery, AgreesWithTheSong) {
    Pipeline p(Decoding("tagged.ym", GetParam().Element));
    ASSERT_TRUE(p.Preroll());
    gint64 duration = -2;
    const bool known = gst_element_query_duration(p.Element(), GST_FORMAT_TIME, &duration);
    if (GetParam().Expected < 0) {
        EXPECT_TRUE(!known || duration == -1) << duration;
    } else {
        ASSERT_TRUE(known);
        EXPECT_EQ(duration, GetParam().Expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, DurationQuery,
                         testing::Values(DurationCase{"ymdec", 3 * GST_SECOND},
                                         DurationCase{"ymdec num-loops=2", static_cast<gint64>(7.4 * GST_SECOND)},
                                         DurationCase{"ymdec num-loops=-1", -1}));

// The position query starts at 0 and, at the end, stands where the decode ended.
TEST(Queries, PositionFollowsTheDecode) {
    Pipeline p(Decoding("tagged.ym"));
    ASSERT_TRUE(p.Preroll());
    gint64 position = -1;
    ASSERT_TRUE(gst_element_query_position(p.Element(), GST_FORMAT_TIME, &position));
    EXPECT_EQ(position, 0);
    const Result all = p.Play();
    ASSERT_TRUE(all.Eos);
    ASSERT_TRUE(gst_element_query_position(p.Element(), GST_FORMAT_TIME, &position));
    // Within the nanosecond a conversion of samples to time rounds away.
    EXPECT_NEAR(static_cast<double>(position),
                static_cast<double>(gst_util_uint64_scale(all.Data.size() / SampleBytes, GST_SECOND, Rate)), 1.0);
}

TEST(Tags, TextsFormatAndContainerArrive) {
    const Result raw = RunToEnd(Found("tagged.ym"));
    ASSERT_EQ(raw.Error, "");
    EXPECT_EQ(raw.Tags.count(GST_TAG_TITLE) ? raw.Tags.at(GST_TAG_TITLE) : "", "Caf\u00e9 tune");
    EXPECT_EQ(raw.Tags.count(GST_TAG_ARTIST) ? raw.Tags.at(GST_TAG_ARTIST) : "", "Test Author");
    EXPECT_EQ(raw.Tags.count(GST_TAG_COMMENT) ? raw.Tags.at(GST_TAG_COMMENT) : "", "made for the tests");
    EXPECT_EQ(raw.Tags.count(GST_TAG_AUDIO_CODEC) ? raw.Tags.at(GST_TAG_AUDIO_CODEC) : "", "YM (YM6!)");
    EXPECT_EQ(raw.Tags.count(GST_TAG_CONTAINER_FORMAT), 0u);

    const Result packed = RunToEnd(Found("lh5-level0.lzh"));
    ASSERT_EQ(packed.Error, "");
    EXPECT_EQ(packed.Tags.count(GST_TAG_CONTAINER_FORMAT) ? packed.Tags.at(GST_TAG_CONTAINER_FORMAT) : "", "LHA");
    EXPECT_EQ(packed.Tags.count(GST_TAG_ARTIST) ? packed.Tags.at(GST_TAG_ARTIST) : "", "Test Author");
}

// A segment seek plays from its start to its stop, then says so (SEGMENT_DONE) instead of ending;
// a player loops by seeking again without a flush, and each pass gives the same bytes as the
// uninterrupted decode between the two positions.
TEST(SegmentSeek, EndsWithSegmentDoneAndLoopsSeamlessly) {
    const Result whole = RunToEnd(Decoding("tagged.ym"));
    ASSERT_EQ(whole.Error, "");
    const GstClockTime start = 500 * GST_MSECOND, stop = 1500 * GST_MSECOND;
    const std::size_t pass = ByteOf(stop) - ByteOf(start);
    Pipeline p(Decoding("tagged.ym"));
    ASSERT_TRUE(p.Preroll());
    const auto first = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE | GST_SEEK_FLAG_SEGMENT);
    ASSERT_TRUE(SeekAndSettle(p, first, start, stop));
    for (int round = 1; round <= 3; ++round) {
        const Result got = p.Play(true, 20 * GST_SECOND);
        ASSERT_EQ(got.Error, "");
        ASSERT_TRUE(got.SegmentDone) << "round " << round;
        ASSERT_FALSE(got.Eos) << "round " << round;
        ASSERT_EQ(got.Data.size(), pass * static_cast<std::size_t>(round));
        EXPECT_TRUE(IsTheWholeDecode(Bytes(got.Data.end() - static_cast<std::ptrdiff_t>(pass), got.Data.end()),
                                     whole.Data, ByteOf(start), ByteOf(stop)))
            << "round " << round;
        p.ResetSegmentDone();
        ASSERT_TRUE(gst_element_seek(p.Element(), 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_SEGMENT, GST_SEEK_TYPE_SET,
                                     static_cast<gint64>(start), GST_SEEK_TYPE_SET, static_cast<gint64>(stop)));
    }
}

struct StopCase {
    const char* Name;
    bool Segment;       // a segment seek
    GstClockTime Stop;  // GST_CLOCK_TIME_NONE: the song's end
};

// A seek's stop ends the output there: with SEGMENT_DONE after a segment seek (also when the song
// ends first), else with the end of the stream; what comes before it is the uninterrupted decode.
class SeekStop : public testing::TestWithParam<StopCase> {};

TEST_P(SeekStop, EndsTheOutputThere) {
    const StopCase& c = GetParam();
    const Result whole = RunToEnd(Decoding("tagged.ym"));
    ASSERT_EQ(whole.Error, "");
    const GstClockTime start = 1 * GST_SECOND;
    const std::size_t to = GST_CLOCK_TIME_IS_VALID(c.Stop) ? ByteOf(c.Stop) : whole.Data.size();
    Pipeline p(Decoding("tagged.ym"));
    ASSERT_TRUE(p.Preroll());
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | (c.Segment ? GST_SEEK_FLAG_SEGMENT : 0));
    ASSERT_TRUE(SeekAndSettle(p, flags, start, c.Stop));
    const Result got = p.Play(c.Segment, 20 * GST_SECOND);
    ASSERT_EQ(got.Error, "");
    EXPECT_EQ(got.SegmentDone, c.Segment);
    EXPECT_EQ(got.Eos, !c.Segment);
    EXPECT_TRUE(IsTheWholeDecode(got.Data, whole.Data, ByteOf(start), to));
}

INSTANTIATE_TEST_SUITE_P(Stops, SeekStop,
                         testing::Values(StopCase{"PlainSeekStopsAtItsStop", false, 2 * GST_SECOND},
                                         StopCase{"SegmentSeekStopsAtItsStop", true, 2250 * GST_MSECOND},
                                         StopCase{"SegmentSeekToTheSongsEnd", true, GST_CLOCK_TIME_NONE}),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.Name); });

// After a segment is done the player may leave the loop with a flushing seek: the output goes on
// from there to the song's end.
TEST(SegmentSeek, AFlushingSeekAfterTheSegmentPlaysOnToTheEnd) {
    const Result whole = RunToEnd(Decoding("tagged.ym"));
    ASSERT_EQ(whole.Error, "");
    Pipeline p(Decoding("tagged.ym"));
    ASSERT_TRUE(p.Preroll());
    const auto segment = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT);
    ASSERT_TRUE(SeekAndSettle(p, segment, 0, GST_SECOND));
    ASSERT_TRUE(p.Play(true, 20 * GST_SECOND).SegmentDone);
    // Paused, so that nothing flows before the bytes after the seek are collected (the sink
    // prerolls on what the seek brings).
    gst_element_set_state(p.Element(), GST_STATE_PAUSED);
    ASSERT_TRUE(SeekAndSettle(p, GST_SEEK_FLAG_FLUSH, 2 * GST_SECOND));
    const Result rest = p.Play(false, 20 * GST_SECOND);
    ASSERT_EQ(rest.Error, "");
    EXPECT_TRUE(rest.Eos);
    EXPECT_TRUE(IsTheWholeDecode(rest.Data, whole.Data, ByteOf(2 * GST_SECOND)));
}

}  // namespace
