// The YM loader: formats, header fields, DigiDrums, texts, loop rules, and refusal of files that
// are shorter than they say.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "EngineParts.h"
#include "Lh5Packer.h"
#include "tests/archive/Lh5TestArchive.h"
#include "chip/CYmGlobals.h"
#include "platform/Resources.h"
#include "archive/CYmDecruncher.h"
#include "player/CYmPlayer.h"
#include "testsupport/YmFileBuilder.h"

namespace {

using ymtest::BuildYmFile;
using ymtest::NumberedFrames;
using ymtest::YmFileSpec;

bool Load(TestEngine& e, const std::vector<std::uint8_t>& bytes, const std::string& name = "TEST.YM") {
    return e.LoadSongFromMemory(name, bytes.data(), bytes.size());
}

TEST(LoaderTest, SwapBytesReversesTheLowBytes) {
    EXPECT_EQ(SwapBytes(0x11223344u, 4), 0x44332211u);
    EXPECT_EQ(SwapBytes(0x11223344u, 2), 0x00004433u);
    EXPECT_EQ(SwapBytes(0x000000FFu, 4), 0xFF000000u);
    EXPECT_EQ(SwapBytes(0xABCD0102u, 2), 0x00000201u);
}

struct FormatCase {
    const char* Magic;
    bool Interleaved;
    std::uint8_t Kind;
    SongSequencer::FillRoutine Fill;
};

TEST(LoaderTest, EveryFormatIsRecognisedAndSetUp) {
    const FormatCase cases[] = {
        {"YM2!", true, 0, &SongSequencer::FillPlain}, {"YM3!", true, 0, &SongSequencer::FillPlain},
        {"YM3b", true, 1, &SongSequencer::FillPlain}, {"YM5!", true, 2, &SongSequencer::FillYm5},
        {"YM5!", false, 2, &SongSequencer::FillYm5},  {"YM6!", true, 3, &SongSequencer::FillYm6},
        {"YM6!", false, 3, &SongSequencer::FillYm6},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.Magic) + (c.Interleaved ? " interleaved" : " whole frames"));
        YmFileSpec spec;
        spec.Magic = c.Magic;
        spec.EndMarker = false;
        spec.Frames = NumberedFrames(7);
        spec.Interleaved = c.Interleaved;
        spec.LoopFrame = 3;
        TestEngine e;
        e.SetChipClock(1773400);
        ASSERT_TRUE(Load(e, BuildYmFile(spec), "SONG.YM")) << e.SongPart().LoadError;
        EXPECT_TRUE(e.SongPart().Loaded);
        EXPECT_EQ(e.SongPart().LoadError, "");
        EXPECT_EQ(e.SongPart().SongKind, c.Kind);
        EXPECT_EQ(e.SongPart().Kind, c.Kind);
        EXPECT_EQ(e.SongPart().FrameCount, 7u);
        EXPECT_EQ(e.Sequencer().FramesToPlay(), 7u);
        EXPECT_EQ(e.SongPart().PlayFrames, 7u);
        EXPECT_EQ(e.Sequencer().FillInUse(), c.Fill);
        EXPECT_EQ(e.SongPart().FileName, "SONG.YM");
        // Every recognised song sets the chip to 2 MHz.
        EXPECT_EQ(e.Timing().ChipClock, 2000000u);
        EXPECT_EQ(e.Timing().TimerClock, 2500000u);
        const bool plain = c.Kind <= 1;
        EXPECT_EQ(e.SongPart().FrameData, plain ? 4u : 34u + 3u);
        EXPECT_EQ(e.SongPart().LoopFrame, c.Kind == 0 ? 0 : 3);
        EXPECT_EQ(e.SongPart().LoopStart, c.Kind == 0 ? 0 : 3);
        EXPECT_EQ(e.SongPart().MasterClock, plain ? -2 : 2000000);
        EXPECT_EQ(e.SongPart().FrameRateMilli, plain ? -2 : 50000);
        if (!plain) {
            EXPECT_EQ(e.SongPart().FramesInterleaved(), c.Interleaved);
        }
    }
}

TEST(LoaderTest, PlainFormatsCountWholeFramesOnly) {
    YmFileSpec spec;
    spec.Frames = NumberedFrames(5);
    std::vector<std::uint8_t> bytes = BuildYmFile(spec);
    bytes.insert(bytes.end(), 13, 0x55);  // a remainder shorter than a frame is ignored
    TestEngine e;
    ASSERT_TRUE(Load(e, bytes));
    EXPECT_EQ(e.SongPart().FrameCount, 5u);  // (5 * 14 + 13) div 14

    spec.Magic = "YM3b";
    spec.LoopFrame = 16;
    bytes = BuildYmFile(spec);
    ASSERT_EQ(std::vector<std::uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<std::uint8_t>{0x10, 0, 0, 0}));
    ASSERT_TRUE(Load(e, bytes));
    EXPECT_EQ(e.SongPart().FrameCount, 5u);
    EXPECT_EQ(e.SongPart().LoopFrame, 16);  // stored as it is, even past the end; the sequencer wraps it
}

TEST(LoaderTest, NegativeLoopFramesBecomeZero) {
    for (const char* magic : {"YM3b", "YM5!", "YM6!"}) {
        SCOPED_TRACE(magic);
        YmFileSpec spec;
        spec.Magic = magic;
        spec.EndMarker = false;
        spec.Frames = NumberedFrames(4);
        spec.LoopFrame = 0xFFFFFFFFu;
        TestEngine e;
        ASSERT_TRUE(Load(e, BuildYmFile(spec)));
        EXPECT_EQ(e.SongPart().LoopFrame, 0);
        EXPECT_EQ(e.SongPart().LoopStart, 0);
    }
}

TEST(LoaderTest, HeaderFieldsTextsAndExtraData) {
    YmFileSpec spec;
    spec.Magic = "YM6!";
    spec.EndMarker = false;
    spec.Frames = NumberedFrames(2);
    spec.Extra = {1, 2, 3, 4, 5};
    spec.Clock = 1773400;
    spec.Rate = 60;
    spec.LoopFrame = 1;
    spec.Title = "Title \xC0\xFF";  // 8-bit texts are kept byte for byte
    spec.Author = "  Author ";
    spec.Comment = "\t  a comment\r\n \x01";
    TestEngine e;
    ASSERT_TRUE(Load(e, BuildYmFile(spec)));
    EXPECT_EQ(e.SongPart().Title, "Title \xC0\xFF");
    EXPECT_EQ(e.SongPart().Author, "  Author ");  // only the comment is trimmed
    EXPECT_EQ(e.SongPart().Comment, "a comment");
    EXPECT_EQ(e.SongPart().MasterClock, 1773400);
    EXPECT_EQ(e.SongPart().FrameRateMilli, 60000);
    EXPECT_EQ(e.SongPart().FrameData, 34 + 5 + spec.Title.size() + spec.Author.size() + spec.Comment.size() + 3);

    // The header copy holds the four converted fields in host order; the attributes stay as stored.
    std::uint32_t frames, clock, loop;
    std::uint16_t rate;
    std::memcpy(&frames, e.SongPart().YmHeader + 12, 4);
    std::memcpy(&clock, e.SongPart().YmHeader + 22, 4);
    std::memcpy(&rate, e.SongPart().YmHeader + 26, 2);
    std::memcpy(&loop, e.SongPart().YmHeader + 28, 4);
    EXPECT_EQ(frames, 2u);
    EXPECT_EQ(clock, 1773400u);
    EXPECT_EQ(rate, 60u);
    EXPECT_EQ(loop, 1u);
    EXPECT_EQ(e.SongPart().YmHeader[16], 0);
    EXPECT_EQ(e.SongPart().YmHeader[19], 1);
    EXPECT_EQ(std::memcmp(e.SongPart().YmHeader, "YM6!--------", 12), 0);
}

// Chip volume of every unsigned sample byte, as ranges of bytes that share one volume.
TEST(LoaderTest, DigiDrumSamplesBecomeChipVolumes) {
    const int firstByteOfVolume[17] = {0, 1, 2, 3, 4, 6, 10, 14, 20, 29, 42, 60, 86, 121, 169, 227, 256};
    std::vector<std::uint8_t> all(256), expected(256);
    for (int v = 0; v < 16; ++v)
        for (int b = firstByteOfVolume[v]; b < firstByteOfVolume[v + 1]; ++b) {
            all[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
            expected[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(v);
        }

    struct Case {
        std::uint32_t Attributes;
        int Shift;  // what the stored byte is shifted by before it is converted
        bool Converted;
    };
    for (const Case c : {Case{0, 0, true}, Case{2, 128, true}, Case{4, 0, false}, Case{6, 0, false}}) {
        SCOPED_TRACE("attributes " + std::to_string(c.Attributes));
        YmFileSpec spec;
        spec.Magic = "YM5!";
        spec.EndMarker = false;
        spec.Frames = NumberedFrames(1);
        spec.Attributes = c.Attributes;
        // A signed drum holds the byte that lands on the same level after the shift.
        std::vector<std::uint8_t> stored(256);
        for (int b = 0; b < 256; ++b) stored[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b - c.Shift);
        spec.Drums = {{}, stored};
        TestEngine e;
        ASSERT_TRUE(Load(e, BuildYmFile(spec)));
        ASSERT_EQ(e.SongPart().DigiDrums.size(), 2u);
        EXPECT_EQ(e.SongPart().DigiDrums[0].Size, 0);
        ASSERT_EQ(e.SongPart().DigiDrums[1].Size, 256);
        const std::vector<std::uint8_t> got(e.SongPart().DigiDrums[1].Data, e.SongPart().DigiDrums[1].Data + 256);
        EXPECT_EQ(got, c.Converted ? expected : stored);
        // The samples are converted in place, inside the image.
        EXPECT_GE(e.SongPart().DigiDrums[1].Data, e.SongPart().Decruncher->Image.get());
        EXPECT_LE(e.SongPart().DigiDrums[1].Data + 256,
                  e.SongPart().Decruncher->Image.get() + e.SongPart().Decruncher->ImageSize());
    }
    // A signed 0 is the middle of the range.
    YmFileSpec spec;
    spec.Magic = "YM6!";
    spec.EndMarker = false;
    spec.Frames = NumberedFrames(1);
    spec.Attributes = 2;
    spec.Drums = {{0x00, 0x80, 0x7F}};
    TestEngine e;
    ASSERT_TRUE(Load(e, BuildYmFile(spec)));
    EXPECT_EQ(std::vector<std::uint8_t>(e.SongPart().DigiDrums[0].Data, e.SongPart().DigiDrums[0].Data + 3),
              (std::vector<std::uint8_t>{13, 0, 15}));
}

TEST(LoaderTest, UnknownFormatIsRefusedWithItsMagic) {
    TestEngine e;
    YmFileSpec spec;
    spec.Frames = NumberedFrames(3);
    ASSERT_TRUE(Load(e, BuildYmFile(spec)));

    const std::vector<std::uint8_t> bytes = {'Y', 'M', '4', '\n', 0, 0, 0, 0};
    EXPECT_FALSE(Load(e, bytes));
    EXPECT_FALSE(e.SongPart().Loaded);
    EXPECT_EQ(e.SongPart().SongKind, 4);
    EXPECT_EQ(e.SongPart().Kind, 4);
    EXPECT_EQ(e.SongPart().LoadError, "unknown format (magic \"YM4\\x0A\")");
    // Nothing of the previous song is left to play from the new image.
    EXPECT_EQ(e.Sequencer().FillInUse(), nullptr);
    EXPECT_EQ(e.SongPart().FrameCount, 0u);
}

// Every way a file can be shorter than it says is refused, and nothing is read past its end
// (the raw bytes are copied into an image of exactly their size, so the sanitizer sees it).
TEST(LoaderTest, TruncatedFilesAreRefused) {
    YmFileSpec good;
    good.Magic = "YM6!";
    good.EndMarker = false;
    good.Frames = NumberedFrames(4);
    good.Drums = {{1, 2, 3, 4}, {5, 6}};
    good.Title = "t";
    good.Author = "a";
    good.Comment = "c";
    good.Extra = {9, 9};
    const std::vector<std::uint8_t> full = BuildYmFile(good);
    const std::size_t textsStart = 34 + 2 + (4 + 4) + (4 + 2);
    const std::size_t framesStart = textsStart + 6;
    ASSERT_EQ(full.size(), framesStart + 4 * 16);

    struct Case {
        const char* What;
        std::vector<std::uint8_t> Bytes;
    };
    auto cut = [](const std::vector<std::uint8_t>& v, std::size_t n) {
        return std::vector<std::uint8_t>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
    };
    std::vector<Case> cases = {
        {"empty file", {}},
        {"three bytes", {'Y', 'M', '3'}},
        {"YM3b without loop frame", {'Y', 'M', '3', 'b', 0, 0, 0}},
        {"YM5 header", cut(full, 33)},
        {"extra data", cut(full, 35)},
        {"drum size", cut(full, 38)},
        {"drum samples", cut(full, 34 + 2 + 4 + 3)},
        {"second drum", cut(full, textsStart - 1)},
        {"texts", cut(full, framesStart - 1)},
        {"register data", cut(full, full.size() - 1)},
    };
    // A drum whose stated size runs past the end, and one whose size does not fit a signed count.
    std::vector<std::uint8_t> hugeDrum = full;
    hugeDrum[34 + 2] = 0x7F;
    cases.push_back({"drum size past the end", hugeDrum});
    hugeDrum[34 + 2] = 0xFF;
    cases.push_back({"drum size above 2^31", hugeDrum});
    // A frame count whose register data would run far past the end.
    std::vector<std::uint8_t> manyFrames = full;
    manyFrames[12] = 0x10;
    cases.push_back({"frame count", manyFrames});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TestEngine e;
        YmFileSpec plain;
        plain.Frames = NumberedFrames(2);
        ASSERT_TRUE(Load(e, BuildYmFile(plain)));  // a song loaded before does not survive
        EXPECT_FALSE(Load(e, c.Bytes));
        EXPECT_FALSE(e.SongPart().Loaded);
        EXPECT_EQ(e.SongPart().LoadError.rfind("truncated: ", 0), 0u) << e.SongPart().LoadError;
        EXPECT_EQ(e.Sequencer().FillInUse(), nullptr);
        EXPECT_TRUE(e.SongPart().DigiDrums.empty());
    }
    // The untouched file loads.
    TestEngine e;
    EXPECT_TRUE(Load(e, full)) << e.SongPart().LoadError;
    EXPECT_EQ(e.SongPart().FrameData, framesStart);
}

TEST(LoaderTest, KnownKindsThatDoNotPlayAreNamed) {
    const struct {
        const char* Magic;
        const char* Reason;
    } cases[] = {
        {"YMT1", "a YM-Tracker song (YMT1), which is not played: only YM2!, YM3!, YM3b, YM5!, YM6!, VTX and PSG songs play"},
        {"YMT2", "a YM-Tracker song (YMT2), which is not played: only YM2!, YM3!, YM3b, YM5!, YM6!, VTX and PSG songs play"},
        {"MIX1", "a sampled mix (MIX1), which is not played: only YM2!, YM3!, YM3b, YM5!, YM6!, VTX and PSG songs play"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Magic);
        std::vector<std::uint8_t> bytes(c.Magic, c.Magic + 4);
        bytes.resize(64, 0x11);
        TestEngine e;
        EXPECT_FALSE(Load(e, bytes));
        EXPECT_FALSE(e.SongPart().Loaded);
        EXPECT_EQ(e.SongPart().SongKind, 4);
        EXPECT_EQ(e.SongPart().LoadError, c.Reason);
    }
}

// A song with both effect voices running in every frame, registers that change from frame to
// frame and envelope restarts every third frame: whatever the file loses shows.
YmFileSpec BusySong(const char* magic, bool interleaved, int frames) {
    const bool ym6 = std::string(magic) == "YM6!";
    YmFileSpec spec;
    spec.Magic = magic;
    spec.EndMarker = false;
    spec.Interleaved = interleaved;
    spec.Drums = {std::vector<std::uint8_t>(300, 0x80)};
    for (int f = 0; f < frames; ++f) {
        const auto n = static_cast<std::uint8_t>(f);
        spec.Frames.push_back({
            static_cast<std::uint8_t>(10 + n),
            static_cast<std::uint8_t>(0x10 | (n & 0x0F)),  // voice 1: SID on A
            static_cast<std::uint8_t>(20 + n),
            // voice 2 on B: the drum of YM5!, a Sinus-SID in YM6!
            static_cast<std::uint8_t>((ym6 ? 0xA0 : 0x20) | ((n + 3) & 0x0F)),
            static_cast<std::uint8_t>(30 + n),
            static_cast<std::uint8_t>(n & 0x0F),
            static_cast<std::uint8_t>(0x20 | (n & 0x1F)),      // prescaler 1 for voice 1, noise period
            static_cast<std::uint8_t>((f & 1) ? 0x3F : 0x36),  // B's tone and noise stay off for the drum
            0x2C,                                              // SID level 12, prescaler 1 for voice 2
            0x09,                                              // drum 0 / Sinus-SID level 9
            static_cast<std::uint8_t>(n & 0x0F),               // C plays plainly
            static_cast<std::uint8_t>(40 + n),
            n,
            static_cast<std::uint8_t>(f % 3 == 0 ? 0x08 | (n & 7) : 0xFF),
            50,
            60,
        });
    }
    return spec;
}

// Register data that end early load only when asked, and then decode as "no change": each
// register keeps what the last present byte set, the envelope does not restart and no effect
// starts, in both layouts and for every amount missing.
TEST(LoaderTest, ShortRegisterDataDecodeAsNoChange) {
    constexpr int Frames = 12;
    const struct {
        const char* Magic;
        bool Interleaved;
        std::size_t Missing;
    } cases[] = {
        {"YM5!", true, 16},  {"YM5!", true, 99}, {"YM5!", false, 16},  {"YM5!", false, 99},
        {"YM6!", true, 16},  {"YM6!", true, 99}, {"YM6!", false, 16},  {"YM6!", false, 99},
        {"YM6!", true, 192}, {"YM6!", false, 1}, {"YM5!", false, 192}, {"YM5!", true, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Magic) + (c.Interleaved ? " interleaved, " : " whole frames, ") +
                     std::to_string(c.Missing) + " bytes missing");
        const bool ym6 = std::string(c.Magic) == "YM6!";
        const YmFileSpec spec = BusySong(c.Magic, c.Interleaved, Frames);
        std::vector<std::uint8_t> bytes = BuildYmFile(spec);
        bytes.resize(bytes.size() - c.Missing);
        const std::size_t have = Frames * 16 - c.Missing;
        auto present = [&](int r, int f) {
            return static_cast<std::size_t>(c.Interleaved ? r * Frames + f : f * 16 + r) < have;
        };

        TestEngine e;
        EXPECT_FALSE(Load(e, bytes));
        EXPECT_EQ(e.SongPart().LoadError.rfind("truncated: 12 frames need 192 bytes of register data", 0), 0u)
            << e.SongPart().LoadError;
        EXPECT_EQ(e.SongPart().RegisterBytesMissing, 0u);
        ASSERT_TRUE(e.LoadSongFromMemory("SHORT.YM", bytes.data(), bytes.size(), {.CompleteShortRegisterData = true}))
            << e.SongPart().LoadError;
        EXPECT_EQ(e.SongPart().FrameCount, std::uint32_t{Frames});
        EXPECT_EQ(e.SongPart().RegisterBytesMissing, c.Missing);
        EXPECT_EQ(e.SongPart().Decruncher->ImageSize(), bytes.size() + c.Missing);
        ASSERT_EQ(e.SongPart().DigiDrums.size(), 1u);
        EXPECT_EQ(e.SongPart().DigiDrums[0].Data[0], 13);  // the drum points into the new image, converted once

        e.Renderer().ResetChip();
        std::uint8_t before[14] = {};
        for (int f = 0; f < Frames; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const auto& b = spec.Frames[static_cast<std::size_t>(f)];
            std::memcpy(before, CYmGlobals::Regs, sizeof before);
            CYmGlobals::EnvPos = 17;        // a restart would move it
            e.Course().FxSamplePos[1] = 77;  // a drum start would rewind it
            ym6 ? e.Sequencer().DecodeYm6Frame() : e.Sequencer().DecodeYm5Frame();

            const struct {
                int Reg;
                std::uint8_t Mask;
            } plain[] = {{0, 0xFF}, {1, 0x0F}, {2, 0xFF},  {3, 0x0F},  {4, 0xFF}, {5, 0x0F},
                         {6, 0x1F}, {7, 0x3F}, {10, 0x1F}, {11, 0xFF}, {12, 0xFF}};
            for (const auto& p : plain) {
                const std::uint8_t expected = present(p.Reg, f) ? b[p.Reg] & p.Mask : before[p.Reg];
                EXPECT_EQ(CYmGlobals::Regs[p.Reg], expected) << "R" << p.Reg;
            }
            // A voice that does not start leaves its channel the level its volume byte last gave.
            auto lastLevel = [&](int r) {
                for (int g = f; g >= 0; --g)
                    if (present(r, g)) return spec.Frames[static_cast<std::size_t>(g)][r] & 0x1F;
                return 0;
            };
            if (!present(14, f)) {
                EXPECT_EQ(CYmGlobals::Regs[8], lastLevel(8));
            }
            if (ym6 && !present(15, f)) {
                EXPECT_EQ(CYmGlobals::Regs[9], lastLevel(9));
            }
            const bool restart = present(13, f) && b[13] != 0xFF;
            EXPECT_EQ(CYmGlobals::EnvPos != 17, restart);
            EXPECT_EQ(e.Course().FxChannel[0], present(14, f) ? 1 : 0);
            if (ym6) {
                EXPECT_EQ(e.Course().FxChannel[1], present(15, f) ? 2 : 0);
            } else {
                EXPECT_EQ(e.Course().FxSamplePos[1], present(15, f) ? 0 : 77);
            }
        }
    }
}

TEST(LoaderTest, ShortRegisterDataAreCompletedOnlyWithinTheSizeOfASong) {
    YmFileSpec spec = BusySong("YM6!", true, 4);
    std::vector<std::uint8_t> bytes = BuildYmFile(spec);
    bytes[12] = 0x00, bytes[13] = 0x08, bytes[14] = 0x00, bytes[15] = 0x00;  // 524,288 frames: 8 MiB
    TestEngine e;
    EXPECT_FALSE(e.LoadSongFromMemory("BIG.YM", bytes.data(), bytes.size(), {.CompleteShortRegisterData = true}));
    EXPECT_EQ(e.SongPart().LoadError.rfind("truncated: 524288 frames need 8388608 bytes", 0), 0u) << e.SongPart().LoadError;

    // The older formats take their frame count from the file's size: nothing is ever missing.
    for (const char* magic : {"YM2!", "YM3!", "YM3b"}) {
        SCOPED_TRACE(magic);
        YmFileSpec plain;
        plain.Magic = magic;
        plain.Frames = NumberedFrames(5);
        bytes = BuildYmFile(plain);
        bytes.pop_back();
        ASSERT_TRUE(e.LoadSongFromMemory("OLD.YM", bytes.data(), bytes.size(), {.CompleteShortRegisterData = true}));
        EXPECT_EQ(e.SongPart().FrameCount, 4u);
        EXPECT_EQ(e.SongPart().RegisterBytesMissing, 0u);
        EXPECT_EQ(e.SongPart().Decruncher->ImageSize(), bytes.size());
    }
}

TEST(LoaderTest, SongWithoutFramesLoadsAndEndsAtOnce) {
    for (const char* magic : {"YM3!", "YM6!"}) {
        SCOPED_TRACE(magic);
        YmFileSpec spec;
        spec.Magic = magic;
        spec.EndMarker = false;
        TestEngine e;
        ASSERT_TRUE(Load(e, BuildYmFile(spec)));
        EXPECT_EQ(e.SongPart().FrameCount, 0u);
        e.SetLoop(true);
        e.Renderer().ResetChip();
        e.Sequencer().Fill(e.Position());
        EXPECT_TRUE(e.HasEnded());
        EXPECT_EQ(CYmGlobals::SamplesInBuffer, 0);
    }
}

TEST(LoaderTest, SinusTableRowsAreSinesUpToTheirLevel) {
    TestEngine e;
    YmFileSpec spec;
    spec.Magic = "YM6!";
    spec.EndMarker = false;
    spec.Frames = NumberedFrames(1);
    ASSERT_TRUE(Load(e, BuildYmFile(spec)));
    for (int v = 0; v < 16; ++v) {
        SCOPED_TRACE("row " + std::to_string(v));
        const std::uint8_t* row = e.Sequencer().SinusTable[v];
        EXPECT_EQ(row[2], v);       // the crest is the row's level
        EXPECT_EQ(row[6], 0);       // the trough is silence
        EXPECT_EQ(row[1], row[3]);  // symmetric about the crest
        EXPECT_EQ(row[5], row[7]);  // and about the trough
        EXPECT_LE(row[1], v);
        EXPECT_GE(row[0], row[5]);  // the middle lies between
        EXPECT_LE(row[0], row[1]);
        EXPECT_EQ(row[0], row[4]);
    }
    // Row 15 in full: half the output level (32767.5) sounds nearest at volume 13.
    EXPECT_EQ(std::vector<int>(e.Sequencer().SinusTable[15], e.Sequencer().SinusTable[15] + 8),
              (std::vector<int>{13, 14, 15, 14, 13, 9, 0, 9}));
}

std::vector<std::uint8_t> Pack(const std::vector<std::uint8_t>& song) { return PackLh5Archive("SONG.YM", song); }

// An archive and the raw file it holds load the same song; the resource path takes the same steps.
TEST(LoaderTest, ArchivesFilesAndResourcesLoadAlike) {
    YmFileSpec spec;
    spec.Magic = "YM6!";
    spec.EndMarker = false;
    spec.Frames = NumberedFrames(40);
    spec.Drums = {{1, 2, 3, 200}};
    spec.Title = "packed";
    const std::vector<std::uint8_t> raw = BuildYmFile(spec);
    const std::vector<std::uint8_t> archive = Pack(raw);

    TestEngine fromFile, fromArchive, fromResource;
    ASSERT_TRUE(Load(fromFile, raw));
    ASSERT_TRUE(Load(fromArchive, archive)) << fromArchive.SongPart().LoadError;
    Resources::RegisterResource("YM", "VXLOADERSONG", archive);
    ASSERT_TRUE(fromResource.LoadSong("VXLOADERSONG.ym")) << fromResource.SongPart().LoadError;
    Resources::UnregisterResource("YM", "VXLOADERSONG");

    for (TestEngine* e : {&fromArchive, &fromResource}) {
        EXPECT_EQ(e->SongPart().Decruncher->ImageSize(), raw.size());
        EXPECT_EQ(e->SongPart().SongKind, 3);
        EXPECT_EQ(e->SongPart().FrameCount, 40u);
        EXPECT_EQ(e->SongPart().FrameData, fromFile.SongPart().FrameData);
        EXPECT_EQ(e->SongPart().Title, "packed");
        ASSERT_EQ(e->SongPart().DigiDrums.size(), 1u);
        EXPECT_EQ(std::vector<std::uint8_t>(e->SongPart().DigiDrums[0].Data, e->SongPart().DigiDrums[0].Data + 4),
                  (std::vector<std::uint8_t>{1, 2, 3, 14}));
    }
    EXPECT_EQ(fromResource.SongPart().FileName, "VXLOADERSONG.ym");
}

TEST(LoaderTest, ArchivesThatCannotBeUsedAreRefusedWithTheirReason) {
    YmFileSpec spec;
    spec.Frames = NumberedFrames(30);
    const std::vector<std::uint8_t> archive = Pack(BuildYmFile(spec));
    const std::size_t crcAt = 22 + archive[21];

    struct Case {
        const char* Reason;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<Case> cases;
    std::vector<std::uint8_t> b = archive;
    b[4] = 'z';
    cases.push_back({"unsupported LHA method \"-lz5-\" (only -lh0-, -lh5-, -lh6- and -lh7- are supported)", b});
    b = archive;
    b[20] = 3;
    cases.push_back({"unsupported LHA header level 3 (only levels 0, 1 and 2)", b});
    b = archive;
    b[crcAt] ^= 0x01;
    cases.push_back({"damaged -lh5- archive (CRC mismatch)", b});
    b = archive;
    b.resize(archive.size() - 5);  // packed data cut short
    cases.push_back({"not a valid -lh5- archive", b});
    b = archive;
    b.resize(12);
    cases.push_back({"not a valid -lh5- archive (truncated header)", b});
    b = archive;
    b[11] = 0x58, b[12] = 0x66, b[13] = 0xD4, b[14] = 0x4A;  // a damaged size: 1.25 GB from a few bytes
    cases.push_back({"not a valid -lh5- archive (states 1255433816 unpacked bytes)", b});
    // A valid archive of something that is not a YM file.
    cases.push_back({"unknown format (magic \"RIFF\")",
                     PackLh5Archive("X.WAV", std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0, 0})});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reason);
        TestEngine e;
        EXPECT_FALSE(Load(e, c.Bytes));
        EXPECT_FALSE(e.SongPart().Loaded);
        EXPECT_EQ(e.SongPart().LoadError, c.Reason);
    }
}

// The damage some collected archives carry: the header size, the header checksum and the low half
// of the packed size overwritten, so the file starts "xx-lh5-xx".
std::vector<std::uint8_t> OverwriteHeaderFields(std::vector<std::uint8_t> archive) {
    for (std::size_t i : {0, 1, 7, 8}) archive[i] = 'x';
    return archive;
}

std::uint32_t Le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

TEST(LoaderTest, OverwrittenArchiveHeaderFieldsAreRebuiltFromTheFile) {
    YmFileSpec small;
    small.Magic = "YM6!";
    small.EndMarker = false;
    small.Frames = NumberedFrames(40);
    small.Title = "rebuilt";
    // Packed data past 64 KiB, so that the kept high half of the packed size counts.
    std::vector<std::uint8_t> noisy = {'Y', 'M', '3', '!'};
    std::uint32_t x = 2463534242u;
    for (int i = 0; i < 14 * 6000; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        noisy.push_back(static_cast<std::uint8_t>(x));
    }
    const struct {
        const char* What;
        std::vector<std::uint8_t> Raw;
        const char* Member;
    } cases[] = {
        {"small song", BuildYmFile(small), "SONG.YM"},
        {"packed past 64 KiB", noisy, "A LONGER MEMBER NAME.YM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<std::uint8_t> archive = PackLh5Archive(c.Member, c.Raw);
        const std::vector<std::uint8_t> damaged = OverwriteHeaderFields(archive);
        ASSERT_EQ(std::string(damaged.begin(), damaged.begin() + 9), "xx-lh5-xx");
        EXPECT_EQ(archive[0], 22 + std::strlen(c.Member));
        if (c.Raw.size() > 70000) {
            EXPECT_GT(Le32(archive.data() + 7), 0xFFFFu);
        }

        // As stated, the header cannot be used, by the decruncher or by an independent unpacker.
        CYmDecruncher alone;
        EXPECT_FALSE(alone.LoadFromMemory(damaged.data(), damaged.size()));
        const auto byLhasa = Lh5Test::LhasaUnpack(damaged);
        EXPECT_TRUE(!byLhasa || byLhasa->empty());  // it finds no member at all
        EXPECT_EQ(Lh5Test::LhasaUnpack(archive), c.Raw);

        TestEngine e;
        ASSERT_TRUE(Load(e, damaged)) << e.SongPart().LoadError;
        ASSERT_EQ(e.SongPart().Decruncher->ImageSize(), c.Raw.size());
        EXPECT_TRUE(std::equal(c.Raw.begin(), c.Raw.end(), e.SongPart().Decruncher->Image.get()));
        EXPECT_EQ(e.SongPart().Decruncher->MemberHeader.HeaderSize, archive[0]);
        EXPECT_EQ(e.SongPart().Decruncher->MemberHeader.HeaderSum, archive[1]);
        EXPECT_EQ(e.SongPart().Decruncher->MemberHeader.PackedSize, Le32(archive.data() + 7));
    }
}

// The rebuilt header is taken only when the unpacked data match the stored CRC-16; otherwise the
// archive is refused for what its stated header gives. The embedded song is never rebuilt.
TEST(LoaderTest, DamagedArchiveHeadersThatTheDataDoNotProveAreRefused) {
    YmFileSpec spec;
    spec.Frames = NumberedFrames(30);
    const std::vector<std::uint8_t> archive = PackLh5Archive("SONG.YM", BuildYmFile(spec));
    const std::vector<std::uint8_t> damaged = OverwriteHeaderFields(archive);
    const std::size_t crcAt = 22 + archive[21];
    const std::size_t dataAt = crcAt + 2;

    struct Case {
        const char* What;
        std::vector<std::uint8_t> Bytes;
        const char* Reason;
    };
    std::vector<Case> cases;
    std::vector<std::uint8_t> b = damaged;
    b[crcAt] ^= 0x01;
    cases.push_back({"stored CRC wrong", b, "not a valid -lh5- archive"});
    b = damaged;
    b[dataAt + 40] ^= 0x10;
    cases.push_back({"packed data damaged", b, "not a valid -lh5- archive"});
    b = damaged;
    b.resize(b.size() - 6);
    cases.push_back({"packed data cut short", b, "not a valid -lh5- archive"});
    b = damaged;
    b[9] = 0x01;
    cases.push_back({"high half of the packed size disagrees", b, "not a valid -lh5- archive"});
    b = damaged;
    b[21] = 200;
    cases.push_back({"name length past the header", b, "not a valid -lh5- archive (bad header)"});
    b = damaged;
    b[20] = 3;
    cases.push_back({"header level 3", b, "unsupported LHA header level 3 (only levels 0, 1 and 2)"});
    b = damaged;
    b[4] = 'z';
    cases.push_back({"method -lz5-", b,
                     "unsupported LHA method \"-lz5-\" (only -lh0-, -lh5-, -lh6- and -lh7- are supported)"});
    b = damaged;
    b.resize(dataAt - 1);
    cases.push_back({"header cut short", b, "not a valid -lh5- archive (bad header)"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TestEngine e;
        EXPECT_FALSE(Load(e, c.Bytes));
        EXPECT_FALSE(e.SongPart().Loaded);
        EXPECT_EQ(e.SongPart().LoadError, c.Reason);
    }

    Resources::RegisterResource("YM", "VXDAMAGEDSONG", damaged);
    TestEngine e;
    EXPECT_FALSE(e.LoadSong("VXDAMAGEDSONG.YM"));
    EXPECT_EQ(e.SongPart().LoadError, "resource not found or not a valid -lh5- archive");
    Resources::UnregisterResource("YM", "VXDAMAGEDSONG");
}

TEST(LoaderTest, MissingResourceLeavesTheEngineUnloaded) {
    YmFileSpec spec;
    spec.Frames = NumberedFrames(3);
    TestEngine e;
    ASSERT_TRUE(Load(e, BuildYmFile(spec)));
    EXPECT_FALSE(e.LoadSong("VXNOSUCHSONG.YM"));
    EXPECT_FALSE(e.SongPart().Loaded);
    EXPECT_EQ(e.SongPart().LoadError, "resource not found or not a valid -lh5- archive");
    EXPECT_EQ(e.SongPart().Kind, 0);
    EXPECT_EQ(e.SongPart().LoopStart, -1);  // the song record stays cleared
    EXPECT_EQ(e.Sequencer().FillInUse(), nullptr);
}

TEST(LoaderTest, EmbeddedSong) {
    TestEngine e;
    ASSERT_TRUE(e.LoadSong("FLYDREAM.YM")) << e.SongPart().LoadError;
    EXPECT_EQ(e.SongPart().Decruncher->ImageSize(), 153850u);
    EXPECT_EQ(e.SongPart().SongKind, 0);
    EXPECT_EQ(e.SongPart().FrameCount, 10989u);
    EXPECT_EQ(e.SongPart().FrameData, 4u);
    EXPECT_EQ(e.SongPart().LoopFrame, 0);
    EXPECT_EQ(e.Sequencer().FramesToPlay(), 10989u);
    EXPECT_EQ(e.Sequencer().FillInUse(), &SongSequencer::FillPlain);
    EXPECT_TRUE(e.SongPart().DigiDrums.empty());
    EXPECT_EQ(e.SongPart().Title, "");
    EXPECT_EQ(e.SongPart().Author, "");
    EXPECT_EQ(e.SongPart().Comment, "");
    EXPECT_EQ(e.SongPart().Kind, 0);
    EXPECT_EQ(e.SongPart().LoopStart, 0);
    EXPECT_EQ(e.SongPart().PlayFrames, 10989u);
    EXPECT_EQ(e.SongPart().MasterClock, -2);
    EXPECT_EQ(e.SongPart().FrameRateMilli, -2);
}

}  // namespace
