// The element's decode of a song equals ymplay's render of it byte for byte: band-limited at
// several rates, formats and channel counts, exact, with a stereo layout and voices left out, and
// with loops; through decodebin (found by type) and through ymdec directly, raw and packed.

#include <cstring>

#include "Songs.h"

namespace {

using namespace gsttest;

struct DecodeCase {
    const char* Name;
    const char* File;
    const char* Element;  // what decodes: decodebin or ymdec with properties
    const char* Caps;     // what downstream takes
    const char* Ymplay;   // ymplay's options for the same render
    int WidenFrom24;      // 0, or the format the test widens ymplay's 24-bit values to: 32 S32LE, 1 F32LE
};

// ymplay's 24-bit values as the element gives them: S32LE (the value shifted up) or F32LE.
Bytes Widen(const Bytes& in, int to) {
    Bytes out(in.size() / 3 * 4);
    for (std::size_t i = 0, o = 0; i + 3 <= in.size(); i += 3, o += 4) {
        const std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(in[i]) << 8 |
                                                         static_cast<std::uint32_t>(in[i + 1]) << 16 |
                                                         static_cast<std::uint32_t>(in[i + 2]) << 24) >> 8;
        if (to == 32) {
            const std::uint32_t w = static_cast<std::uint32_t>(v) << 8;
            std::memcpy(&out[o], &w, 4);
        } else {
            const float f = static_cast<float>(v) / 8388608.0f;
            std::memcpy(&out[o], &f, 4);
        }
    }
    return out;
}

class DecodeMatchesYmplay : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeMatchesYmplay, ByteForByte) {
    const DecodeCase& c = GetParam();
    const fs::path song = SongFolder::Get().Path(c.File);
    const Result got = RunToEnd(FileSource(song) + " ! " + c.Element + " ! " + c.Caps +
                                " ! fakesink name=out");
    ASSERT_EQ(got.Error, "");
    ASSERT_TRUE(got.Eos);
    Bytes expected = CommandOutput(std::string(VX_YMPLAY) + " -q " + c.Ymplay + " --format raw -o - " + Quoted(song));
    if (c.WidenFrom24) expected = Widen(expected, c.WidenFrom24);
    ASSERT_GT(expected.size(), 20000u);
    EXPECT_EQ(got.Data.size(), expected.size());
    EXPECT_TRUE(got.Data == expected);
}

const char* const Stereo16At48k = "audio/x-raw,format=S16LE,rate=48000,channels=2";

INSTANTIATE_TEST_SUITE_P(
    Renders, DecodeMatchesYmplay,
    testing::Values(
        DecodeCase{"BandLimited48k", "tagged.ym", "ymdec", Stereo16At48k, "--samplerate 48000", 0},
        DecodeCase{"DecodebinPreferred44k", "ym5.ym", "decodebin", "audio/x-raw,format=S16LE", "", 0},
        DecodeCase{"DecodebinPackedLevel2", "lh7-level2.lzh", "decodebin", "audio/x-raw,format=S16LE", "", 0},
        DecodeCase{"DecodebinPackedAfterText", "text-then-song.lzh", "decodebin", "audio/x-raw,format=S16LE", "", 0},
        // The caps are fixed after decodebin has found the decoder and set its first format.
        DecodeCase{"DecodebinFixed48k", "ym3.ym", "decodebin", Stereo16At48k, "--samplerate 48000", 0},
        DecodeCase{"DecodebinFixedF32Mono96k", "lh5-level0.lzh", "decodebin",
                   "audio/x-raw,format=F32LE,rate=96000,channels=1", "--samplerate 96000 --channels 1 --bits 24", 1},
        DecodeCase{"PackedLevel0At48k", "lh5-level0.lzh", "ymdec", Stereo16At48k, "--samplerate 48000", 0},
        DecodeCase{"Exact", "ym3.ym", "ymdec exact=true", "audio/x-raw,format=S16LE,channels=2", "--exact", 0},
        DecodeCase{"ExactMono", "ym6.ym", "ymdec exact=true", "audio/x-raw,format=S16LE,channels=1",
                   "--exact --channels 1", 0},
        DecodeCase{"Mono22k", "ym2.ym", "ymdec", "audio/x-raw,format=S16LE,rate=22050,channels=1",
                   "--samplerate 22050 --channels 1", 0},
        DecodeCase{"LayoutAndVoices", "ym5flat.ym", "ymdec stereo-layout=3 voice-mask=5", Stereo16At48k,
                   "--samplerate 48000 --layout 3 --mute B", 0},
        DecodeCase{"S32At96k", "ym3b.ym", "ymdec", "audio/x-raw,format=S32LE,rate=96000,channels=2",
                   "--samplerate 96000 --bits 24", 32},
        DecodeCase{"F32At8k", "tagged.ym", "ymdec", "audio/x-raw,format=F32LE,rate=8000,channels=2",
                   "--samplerate 8000 --bits 24", 1},
        // VTX and PSG songs, found by type; a VTX plays in its stated layout and on its stated chip
        // unless the properties say otherwise, as ymplay's --layout and --chip do.
        DecodeCase{"VtxThroughDecodebin", "song.vtx", "decodebin", Stereo16At48k, "--samplerate 48000", 0},
        DecodeCase{"PsgThroughDecodebin", "song.psg", "decodebin", Stereo16At48k, "--samplerate 48000", 0},
        DecodeCase{"PackedVtx", "vtx.lzh", "decodebin", "audio/x-raw,format=S16LE", "", 0},
        DecodeCase{"PackedPsgMono", "psg.lzh", "decodebin", "audio/x-raw,format=S16LE,channels=1", "--channels 1", 0},
        DecodeCase{"VtxLayoutSet", "song.vtx", "ymdec stereo-layout=1", Stereo16At48k, "--samplerate 48000 --layout 1",
                   0},
        DecodeCase{"VtxOnTheYmChip", "song.vtx", "ymdec chip=ym", Stereo16At48k, "--samplerate 48000 --chip ym", 0},
        DecodeCase{"YmOnTheAyChipExact", "ym3.ym", "ymdec chip=ay exact=true", "audio/x-raw,format=S16LE,channels=2",
                   "--exact --chip ay", 0},
        DecodeCase{"TwoLoopsMore", "tagged.ym", "ymdec num-loops=2", Stereo16At48k, "--samplerate 48000 --loops 3",
                   0}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.Name); });

// Exact output comes at 44,100 Hz only: a downstream that wants another rate gets an error that
// says so, not other samples.
TEST(Decode, ExactOutputAtAnotherRateIsRefused) {
    const Result got = RunToEnd(FileSource(SongFolder::Get().Path("ym3.ym")) +
                                " ! ymdec exact=true ! audio/x-raw,rate=48000 ! fakesink name=out");
    EXPECT_NE(got.Error, "");
    EXPECT_TRUE(got.Data.empty());
}

}  // namespace
