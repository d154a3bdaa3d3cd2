// VTX and PSG songs: made from YM3! test songs they render exactly as those do; the AY-3-8910's
// level tables; the PSG command stream and the VTX header read case by case; damaged files refused
// or played as far as they go, each with its sentence; both found by content, raw or archived.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineParts.h"
#include "Lh5Packer.h"
#include "SongKinds.h"
#include "archive/CYmDecruncher.h"
#include "archive/Sniff.h"
#include "chip/CYmGlobals.h"
#include "player/CYmPlayer.h"
#include "player/DacTable.h"
#include "testsupport/VtxPsgBuilder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using ymtest::Frame;

// The AY-3-8910's measured levels, normalised to 1.
constexpr double AyLevels[16] = {0,
                                 0.00999465934234,
                                 0.0144502937362,
                                 0.0210574502174,
                                 0.0307011520562,
                                 0.0455481803616,
                                 0.0644998855573,
                                 0.107362478065,
                                 0.126588845655,
                                 0.20498970016,
                                 0.292210269322,
                                 0.372838941024,
                                 0.492530708782,
                                 0.635324635691,
                                 0.805584802014,
                                 1.0};

// Moving frames with a stretch in the middle that changes nothing (PSG writes it as quiet runs),
// and envelope restarts with the shape the envelope already has.
std::vector<Frame> TestFrames(int n = 120) {
    std::vector<Frame> frames;
    for (int i = 0; i < n; ++i) {
        // Frames 40 to 69 repeat frame 39 with R13 at 255, the value for no write. Only frames 50
        // and 51 restart the envelope, with the shape of frame 30, or 10 if that frame wrote none.
        // Two restarts in a row with one shape show that a rewrite of the same value still counts.
        // A song of 40 frames or fewer has no still stretch.
        if (i >= 40 && i < 70) {
            Frame still = frames.back();
            still[13] = i == 50 || i == 51 ? frames[30][13] == 0xFF ? 10 : frames[30][13] : 0xFF;
            frames.push_back(still);
            continue;
        }
        frames.push_back(songkinds::MovingFrame(i));
    }
    return frames;
}

// The spec keeps its default magic and timing, so this song is the reference the VTX and PSG
// renders are compared with.
Bytes Ym3Of(const std::vector<Frame>& frames) {
    ymtest::YmFileSpec spec;
    spec.Frames = frames;
    return ymtest::BuildYmFile(spec);
}

// A VTX file has a header of its own, so the archive header is dropped and only the bare -lh5-
// stream is kept.
Bytes PackOurs(const Bytes& data) { return ymtest::PackedStreamOf(PackLh5Archive("song.bin", data)); }

// A temporary folder that lives as long as the object; the destructor removes it with whatever the
// archiver left in it, on early returns too.
struct ScratchFolder {
    fs::path Path;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "vx_vtx_XXXXXX").string();
        // mkdtemp writes the final name over the six X characters, so it needs the string's own
        // writable buffer.
        Path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() { fs::remove_all(Path); }
};

// The -lh5- stream an independent archiver makes of the data (a level-0 archive of one member).
Bytes PackIndependent(const Bytes& data) {
    ScratchFolder dir;
    {
        // The inner scope closes the stream, which puts the data on disk before the archiver is
        // started.
        std::ofstream out(dir.Path / "song.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    const std::string command = "cd '" + dir.Path.string() + "' && jlha a0o5 song.lzh song.bin >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(dir.Path / "song.lzh", std::ios::binary);
    const Bytes archive(std::istreambuf_iterator<char>(in), {});
    // A level-0 header has its method name in bytes 2 to 6. An archiver may store data it cannot
    // shrink under another method, and those bytes would be no -lh5- stream. An empty result
    // stands for each failure here, and the caller asserts against it.
    if (archive.size() < 22 || std::string(archive.begin() + 2, archive.begin() + 7) != "-lh5-") return {};
    return ymtest::PackedStreamOf(archive);
}

Bytes VtxOf(const std::vector<Frame>& frames, ymtest::VtxFileSpec spec, const Bytes& packed) {
    // Each frame has 14 registers of one byte, so 20 frames state 280 bytes. The spec is a copy,
    // so the caller's stays as it was. Tests that need a false size call BuildVtxFile directly.
    spec.UnpackedSize = static_cast<std::uint32_t>(frames.size() * 14);
    return ymtest::BuildVtxFile(spec, packed);
}

bool Load(TestEngine& engine, const Bytes& file) {
    return engine.LoadSongFromMemory("song", file.data(), file.size(), {});
}

// The whole song as the engine renders it from its start, with the chip and timing given.
struct RenderSetup {
    RenderMode Mode = RenderMode::Exact;
    bool ChipTicks = true;
    // Left empty, the chip is the one the song states. The PSG runs name both chip and clock,
    // because a PSG song would otherwise play on another chip at another speed than the YM3! song.
    std::optional<ChipModel> Chip;
    std::optional<std::int32_t> Clock;
};

Bytes RenderAll(const Bytes& file, const RenderSetup& setup) {
    TestEngine engine;
    // An ASSERT needs a function that returns void, so a failed load is only recorded here and the
    // render goes on.
    EXPECT_TRUE(Load(engine, file)) << engine.LoadFailure();
    RenderSettings settings;
    settings.Mode = setup.Mode;
    settings.Clock = setup.Clock;
    settings.ChipTimeBase = setup.ChipTicks;
    settings.Chip = setup.Chip;
    // The settings go in after the load and before the first render call, so the whole output is
    // made with them.
    engine.Configure(settings);
    Bytes out, buffer(CYmEngine::BufferBytes);
    while (std::size_t n = engine.RenderInto(buffer)) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    return out;
}

// ---- The same song in three formats ---------------------------------------------------------

struct SameSongCase {
    const char* Name;
    RenderSetup Setup;
};

class SameSongTest : public testing::TestWithParam<SameSongCase> {};

// The YM3! render is the yardstick. The same registers then go through both packers, both
// spellings of the VTX id and two PSG headers, and each render has to match it byte for byte.
TEST_P(SameSongTest, VtxAndPsgRenderAsTheYm3SongTheyCameFrom) {
    const RenderSetup& setup = GetParam().Setup;
    const std::vector<Frame> frames = TestFrames();
    const Bytes registers = ymtest::RegisterMajor(frames);
    const Bytes expected = RenderAll(Ym3Of(frames), setup);
    // Without a lower bound, two empty or very short renders would compare equal and prove
    // nothing.
    ASSERT_GT(expected.size(), 100000u);

    // A second packer keeps the test from passing merely because our packer and the unpacker share
    // the same mistake.
    const Bytes independent = PackIndependent(registers);
    ASSERT_FALSE(independent.empty()) << "the independent archiver did not give an -lh5- stream";
    ymtest::VtxFileSpec vtx;  // "ym", 2 MHz, 50 Hz: what a YM3! song plays at
    vtx.Texts = {"Made-up Title", "Nobody", "", "", ""};
    for (const Bytes& packed : {PackOurs(registers), independent}) {
        EXPECT_EQ(RenderAll(VtxOf(frames, vtx, packed), setup), expected);
        ymtest::VtxFileSpec upper = vtx;
        upper.Id = "YM";
        // The upper-case ids carry two texts, title and author. With five, the reader would take
        // the other three for the start of the packed data.
        upper.Texts = {"Made-up Title", "Nobody"};
        EXPECT_EQ(RenderAll(VtxOf(frames, upper, packed), setup), expected);
    }

    // A PSG song states the AY-3-8910 at 1,773,400 Hz: the YM chip and clock are named for it.
    RenderSetup psg = setup;
    psg.Chip = ChipModel::Ym2149;
    psg.Clock = 2000000;
    EXPECT_EQ(RenderAll(ymtest::BuildPsgFile(frames), psg), expected);
    // Version 1 with rate byte 0 still plays at 50 Hz, so this other header must not change the
    // sound.
    EXPECT_EQ(RenderAll(ymtest::BuildPsgFile(frames, {1, 0, true}), psg), expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, SameSongTest,
                         testing::Values(SameSongCase{"ExactTicks", {RenderMode::Exact, true, {}, {}}},
                                         SameSongCase{"ExactSamples", {RenderMode::Exact, false, {}, {}}},
                                         SameSongCase{"BandLimited", {RenderMode::BandLimited, true, {}, {}}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- The AY-3-8910's levels ------------------------------------------------------------------

std::vector<std::int32_t> Tables() {
    // The tables are read without naming an engine, so they are those of the latest load or chip
    // change. A test has to take its copy before it touches another engine. The rows are joined in
    // order: entry k is step k % 32 of table k / 32.
    const CYmGlobals::LevelTableSet t = CYmGlobals::CurrentLevelTables();
    std::vector<std::int32_t> all;
    for (const auto& table : t.Table) all.insert(all.end(), table, table + 32);
    return all;
}

// The AY has 16 levels where the table has 32 steps, so each level fills a pair. Entries 2 and 3
// both hold 0.00999465934234 * 65535, rounded to 655, and entries 30 and 31 hold 65535.
TEST(AyLevelsTest, EachMeasuredLevelServesTwoEnvelopeSteps) {
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(CYmPlayer::AyDacTable[i], std::lround(AyLevels[i / 2] * 65535)) << "index " << i;
}

// Two engines take turns at setting the tables, so each copy is taken straight after the load it
// belongs to, and each later comparison straight after its SetChip.
TEST(AyLevelsTest, TablesFollowTheChipTheSongStatesOrTheOneNamed) {
    TestEngine ym;  // the YM2149's tables, as every YM song has them
    ASSERT_TRUE(Load(ym, Ym3Of(TestFrames(10))));
    EXPECT_EQ(ym.Facts().Chip, ChipModel::Ym2149);
    const std::vector<std::int32_t> ymTables = Tables();

    TestEngine ay;
    ASSERT_TRUE(Load(ay, ymtest::BuildPsgFile(TestFrames(10))));
    EXPECT_EQ(ay.Facts().Chip, ChipModel::Ay38910);
    const std::vector<std::int32_t> ayTables = Tables();
    // Layout 1, 16-bit stereo, full volume: LevelScale 19,076; A-left has weight 255.
    for (int i = 0; i < 32; ++i) {
        // The weight of 255 cancels out here, so the level is the table's own entry. Entry 2 gives
        // 655 * 19076 / 65535 = 190.66, which rounds to 191, and the top entry gives 19076.
        const double level = std::nearbyint(255.0 * CYmPlayer::AyDacTable[i] / 255.0);
        EXPECT_EQ(ayTables[static_cast<std::size_t>(i)], std::lround(level * 19076 / 65535.0)) << "index " << i;
    }
    // The tables differ exactly where the two converters do (in a table of full weight; one of a
    // small weight may round two levels to the same entry).
    for (std::size_t k = 0; k < ayTables.size(); ++k) {
        const int i = static_cast<int>(k % 32);
        const bool same = CYmPlayer::AyDacTable[i] == CYmPlayer::DacTable[i];
        // Equal converter levels must give equal entries in each table. Unequal ones are only
        // required to differ in the A-left table, where the full weight keeps them apart.
        if (same || k / 32 == CYmGlobals::ALeft) {
            EXPECT_EQ(ayTables[k] == ymTables[k], same) << "entry " << k;
        }
    }

    // Each engine now takes the other's chip: the tables must depend on the chip alone and not on
    // the kind of song. An empty choice afterwards gives the chip back to what the song states.
    ay.SetChip(ChipModel::Ym2149);
    EXPECT_EQ(Tables(), ymTables);
    ym.SetChip(ChipModel::Ay38910);
    EXPECT_EQ(Tables(), ayTables);
    ym.SetChip(std::nullopt);
    EXPECT_EQ(Tables(), ymTables);
}

// A song whose three voices play one fixed volume; the AY's level for volume 15 (and 0) is the
// YM2149's, every other one differs.
std::vector<Frame> FixedVolumeFrames(std::uint8_t volume) {
    std::vector<Frame> frames = TestFrames(30);
    for (Frame& f : frames) {
        // The volume must stay below 16. Bit 4 of a level register hands the voice to the
        // envelope, and the test needs fixed levels.
        f[8] = f[9] = volume;
        f[10] = f[10] & 0x10 ? volume : f[10];
        f[10] = volume;
        f[7] = 0x38;  // tones only, so that the noise cannot hide a difference
    }
    return frames;
}

// The test works both ways: where the converters agree the two renders must be identical, and
// where they differ the output must differ too, so a chip choice that is ignored fails as well.
TEST(AyLevelsTest, AyRenderDiffersFromYmRenderExactlyWhereTheLevelsDiffer) {
    for (RenderMode mode : {RenderMode::Exact, RenderMode::BandLimited}) {
        for (std::uint8_t volume = 0; volume < 16; ++volume) {
            SCOPED_TRACE("volume " + std::to_string(volume));
            const Bytes song = Ym3Of(FixedVolumeFrames(volume));
            const Bytes asYm = RenderAll(song, {mode, true, {}, {}});
            const Bytes asAy = RenderAll(song, {mode, true, ChipModel::Ay38910, {}});
            ASSERT_EQ(asAy.size(), asYm.size());
            // A fixed volume v sounds at step 2v + 1 of the 32-step tables, so volume 7 compares
            // entry 15 and volume 15 compares entry 31.
            const bool same = CYmPlayer::AyDacTable[2 * volume + 1] == CYmPlayer::DacTable[2 * volume + 1];
            EXPECT_EQ(asAy == asYm, same);
        }
    }
}

// ---- PSG commands ----------------------------------------------------------------------------

Frame Regs(std::initializer_list<std::pair<int, int>> values, std::uint8_t shape = 0xFF, const Frame& from = {}) {
    Frame f = from;
    // The shape does not carry over from the earlier frame: unless one is passed it is 255, since
    // a frame only restarts the envelope if R13 is written in it. The other registers keep the
    // values of the frame passed in, or zero.
    f[13] = shape;
    for (auto [r, v] : values) f[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(v);
    return f;
}

struct PsgCase {
    const char* Name;
    Bytes Commands;             // after the 16-byte header
    std::vector<Frame> Frames;  // R0..R13, R13 255 where no write restarts the envelope
    std::string Warning;        // the sentence of a file that plays as far as it goes
};

class PsgCommandTest : public testing::TestWithParam<PsgCase> {};

TEST_P(PsgCommandTest, CommandsBecomeFrames) {
    const PsgCase& c = GetParam();
    // Version 10 with rate byte 0, filled with zeros to the 16-byte header; the commands begin at
    // offset 16.
    Bytes file = {'P', 'S', 'G', 0x1A, 10, 0};
    file.resize(16);
    file.insert(file.end(), c.Commands.begin(), c.Commands.end());
    TestEngine engine;
    ASSERT_TRUE(Load(engine, file)) << engine.LoadFailure();
    const CYmSong& song = engine.SongPart();
    // The slice below is measured with the expected frame count, so a different count has to stop
    // the test before it reads the image.
    ASSERT_EQ(song.FrameCount, c.Frames.size());
    // The loaded data lie register by register: R0 of all frames, then R1, and so on. With two
    // frames, R8 is at offsets 16 and 17.
    Bytes got(song.Decruncher->Image.get() + song.FrameData,
              song.Decruncher->Image.get() + song.FrameData + c.Frames.size() * 14);
    EXPECT_EQ(got, ymtest::RegisterMajor(c.Frames));
    const SongFacts facts = engine.Facts();
    EXPECT_EQ(facts.Kind, YmSongKind::Psg);
    EXPECT_EQ(facts.LoopFrame, std::nullopt);
    // The whole list is compared, so a clean case must give no warning and a damaged one exactly
    // its own.
    const std::vector<std::string> warnings = c.Warning.empty() ? std::vector<std::string>{} : std::vector{c.Warning};
    EXPECT_EQ(facts.LoadWarnings, warnings);
}

// The frame most cases start from: the commands 0, 0x10, 8, 15 with no write to R13.
const Frame F1 = Regs({{0, 0x10}, {8, 15}});

// Writes collect until a frame end, a skip or the end mark. A skip of 2 passes 2 * 4 = 8 frames,
// the first with the writes before it. The end mark adds a frame only if writes are waiting: 0xFF,
// 0xFD adds none, while 0xFF, 0, 0x20, 0xFD adds one. R13 keeps its low four bits, so 0xFA
// restarts shape 10. Data that break off keep the frames finished before that point.
INSTANTIATE_TEST_SUITE_P(
    Cases, PsgCommandTest,
    testing::Values(
        PsgCase{"WritesBeforeTheFirstFrameEndAreFrameOne", {0, 0x10, 8, 15, 0xFF, 0xFD}, {F1}, ""},
        PsgCase{"RegistersKeepTheirValues", {0, 0x10, 8, 15, 0xFF, 1, 2, 0xFF, 0xFF, 0xFD},
                {F1, Regs({{1, 2}}, 0xFF, F1), Regs({{1, 2}}, 0xFF, F1)}, ""},
        PsgCase{"SkipsPassFourFramesEach", {0, 0x10, 8, 15, 0xFE, 2, 0xFD}, std::vector<Frame>(8, F1), ""},
        PsgCase{"ASkipOfNothing", {0xFE, 0, 0xFF, 0xFD}, {Regs({})}, ""},
        PsgCase{"R13RewrittenWithItsValueRestartsEachTime",
                {13, 10, 0xFF, 13, 10, 0xFF, 0xFF, 13, 0xFA, 0xFF, 0xFD},
                {Regs({}, 10), Regs({}, 10), Regs({}), Regs({}, 10)}, ""},
        PsgCase{"TheLastShapeOfAFrameCounts", {13, 8, 13, 14, 0xFF, 0xFD}, {Regs({}, 14)}, ""},
        PsgCase{"IoRegistersChangeNothing", {14, 0x55, 15, 0xAA, 0xFF, 0, 1, 14, 3, 0xFD}, {Regs({}), Regs({{0, 1}})}, ""},
        PsgCase{"WritesAfterTheLastFrameEndSoundForAFrame", {0, 0x10, 8, 15, 0xFF, 0, 0x20, 0xFD},
                {F1, Regs({{0, 0x20}}, 0xFF, F1)}, ""},
        PsgCase{"NothingAfterTheEndMark", {0, 0x10, 8, 15, 0xFF, 0xFD, 0, 0x99, 0xFF, 0x42}, {F1}, ""},
        PsgCase{"AMissingEndPlaysToWhereTheDataEnd",
                {0, 0x10, 8, 15, 0xFF, 0xFF},
                {F1, F1},
                "the PSG data end without their end mark (0xFD); the song plays to where they end"},
        PsgCase{"ARegisterNumberWithoutItsValue",
                {0, 0x10, 8, 15, 0xFF, 7},
                {F1},
                "the PSG data end with a register number without its value; the song plays to there"},
        PsgCase{"ASkipWithoutItsCount", {0, 0x10, 8, 15, 0xFF, 0xFE}, {F1},
                "the PSG data end without their end mark (0xFD); the song plays to where they end"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The rate byte counts from version 10 on: version 9 with 60 plays at 50 Hz and states nothing,
// version 10 with 60 plays at 60 Hz. From version 10 a zero byte means a stated 50 Hz.
TEST(PsgTest, TimingChipAndVersion) {
    struct Case {
        std::uint8_t Version, RateByte;
        std::uint32_t FrameRateMilli;
        std::optional<std::int32_t> Stated;
    };
    for (const Case& c : {Case{0, 0, 50000, {}}, Case{9, 60, 50000, {}}, Case{10, 0, 50000, 50000},
                          Case{10, 60, 60000, 60000}, Case{12, 100, 100000, 100000}}) {
        SCOPED_TRACE("version " + std::to_string(c.Version) + " rate byte " + std::to_string(c.RateByte));
        TestEngine engine;
        ASSERT_TRUE(Load(engine, ymtest::BuildPsgFile(TestFrames(5), {c.Version, c.RateByte, true})));
        // The song's timing is taken over before the facts are read, because Clock and
        // FrameRateMilli report what is played and not only what the file says.
        engine.Renderer().UseSongTiming();
        const SongFacts facts = engine.Facts();
        EXPECT_EQ(facts.Format, "PSG");
        EXPECT_EQ(facts.Chip, ChipModel::Ay38910);
        EXPECT_EQ(facts.StatedChip, ChipModel::Ay38910);
        EXPECT_EQ(facts.Clock, 1773400u);
        EXPECT_EQ(facts.FrameRateMilli, c.FrameRateMilli);
        EXPECT_EQ(facts.StatedFrameRateMilli, c.Stated);
        // The header has no field for a clock, so none is reported as stated, although the song
        // plays at 1,773,400 Hz.
        EXPECT_EQ(facts.StatedClock, std::nullopt);
        EXPECT_EQ(facts.PsgVersion, c.Version);
        engine.Renderer().UseSongTiming(1000000, 25000);  // options say otherwise
        EXPECT_EQ(engine.Facts().Clock, 1000000u);
        EXPECT_EQ(engine.Facts().FrameRateMilli, 25000u);
    }
}

// ---- VTX headers -----------------------------------------------------------------------------

struct VtxCase {
    // Only a pointer, so the characters have to live until the test names are made; VtxCases keeps
    // them in a static list.
    const char* Name;
    ymtest::VtxFileSpec Spec;
};

class VtxHeaderTest : public testing::TestWithParam<VtxCase> {};

TEST_P(VtxHeaderTest, HeaderFieldsAndTexts) {
    const ymtest::VtxFileSpec& spec = GetParam().Spec;
    const std::vector<Frame> frames = TestFrames(20);
    const Bytes file = VtxOf(frames, spec, PackOurs(ymtest::RegisterMajor(frames)));
    EXPECT_EQ(SniffContent(file.data(), file.size()), ContentKind::Song);
    TestEngine engine;
    ASSERT_TRUE(Load(engine, file)) << engine.LoadFailure();
    const SongFacts facts = engine.Facts();
    // The case of the id decides how many texts follow: five after a lower-case one, two after an
    // upper-case one. The last three facts are then empty.
    const bool lower = spec.Id == "ay" || spec.Id == "ym";
    const ChipModel chip = spec.Id == "ay" || spec.Id == "AY" ? ChipModel::Ay38910 : ChipModel::Ym2149;
    EXPECT_EQ(facts.Kind, YmSongKind::Vtx);
    EXPECT_EQ(facts.Format, "VTX");
    EXPECT_EQ(facts.Magic, spec.Id);
    EXPECT_EQ(facts.StatedChip, chip);
    EXPECT_EQ(facts.Chip, chip);
    EXPECT_EQ(facts.StatedLayout, spec.Stereo);
    // The loop frame is reported as the file states it, even 500 in a song of 20 frames, and
    // brings no warning. LoopTarget is where such a value is put right.
    EXPECT_EQ(facts.LoopFrame, spec.LoopFrame);
    EXPECT_EQ(facts.StatedClock, static_cast<std::int32_t>(spec.Clock));
    EXPECT_EQ(facts.StatedFrameRateMilli, spec.Rate * 1000);
    EXPECT_EQ(facts.Clock, spec.Clock);
    EXPECT_EQ(facts.FrameRateMilli, spec.Rate * 1000u);
    // Year 0 means that no year is stated.
    EXPECT_EQ(facts.Year, spec.Year ? std::optional<std::uint32_t>(spec.Year) : std::nullopt);
    EXPECT_EQ(facts.Frames, frames.size());
    EXPECT_EQ(facts.Title, spec.Texts[0]);
    EXPECT_EQ(facts.Author, spec.Texts[1]);
    EXPECT_EQ(facts.Program, lower ? spec.Texts[2] : "");
    EXPECT_EQ(facts.Tracker, lower ? spec.Texts[3] : "");
    // The spaces and the line end around the comment in the spec are trimmed away.
    EXPECT_EQ(facts.Comment, lower ? "a comment" : "");
    EXPECT_TRUE(facts.LoadWarnings.empty());
}

std::vector<VtxCase> VtxCases() {
    std::vector<VtxCase> cases;
    static std::vector<std::string> names;
    // The cases hold pointers into these strings, and a growing vector would move them and leave
    // the pointers dangling. The loops add 4 * 7 = 28 names, so 64 places are enough; more cases
    // need a larger number here.
    names.reserve(64);
    const std::vector<std::string> five = {"Made-up Title", "Nobody", "Some Program", "Some Tracker", "  a comment \n"};
    for (const char* id : {"ay", "ym", "AY", "YM"}) {
        for (std::uint8_t stereo = 0; stereo <= 6; ++stereo) {
            ymtest::VtxFileSpec spec;
            spec.Id = id;
            // The stereo code also shifts the loop frame, clock, rate and year, so that a field
            // read from the wrong place shows. Code 3 gives loop 3, 1,773,403 Hz, 53 Hz and 1988;
            // code 0 covers the missing year.
            spec.Stereo = stereo;
            spec.LoopFrame = stereo;
            spec.Clock = 1773400 + stereo;
            spec.Rate = static_cast<std::uint8_t>(50 + stereo);
            spec.Year = stereo ? static_cast<std::uint16_t>(1985 + stereo) : 0;
            spec.Texts = five;
            if (std::string(id) == "AY" || std::string(id) == "YM") spec.Texts.resize(2);
            names.push_back(std::string(id) + "Stereo" + std::to_string(stereo));
            cases.push_back({names.back().c_str(), spec});
        }
    }
    ymtest::VtxFileSpec empty;
    empty.Id = "ay";
    // The comment is not empty because the test expects "a comment" of each lower-case id.
    empty.Texts = {"", "", "", "", "a comment"};
    cases.push_back({"EmptyTexts", empty});
    ymtest::VtxFileSpec loopPast = empty;
    loopPast.LoopFrame = 500;
    cases.push_back({"LoopPastTheEnd", loopPast});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, VtxHeaderTest, testing::ValuesIn(VtxCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(VtxTest, TheStatedLoopFrameIsTheSongsLoop) {
    const std::vector<Frame> frames = TestFrames(20);
    ymtest::VtxFileSpec spec;
    spec.LoopFrame = 7;
    spec.Texts = {"", "", "", "", ""};
    const Bytes file = VtxOf(frames, spec, PackOurs(ymtest::RegisterMajor(frames)));
    TestEngine engine;
    ASSERT_TRUE(Load(engine, file));
    EXPECT_EQ(engine.SongPart().LoopTarget(), 7u);
    // A loop frame past the end starts the song over.
    spec.LoopFrame = 20;
    const Bytes past = VtxOf(frames, spec, PackOurs(ymtest::RegisterMajor(frames)));
    // The same engine loads again, so the loop at frame 7 must not outlast the song it came from.
    // Frames count from 0, which makes 20 the first frame past the end.
    ASSERT_TRUE(Load(engine, past));
    EXPECT_EQ(engine.SongPart().LoopTarget(), 0u);
}

// ---- Damaged files ---------------------------------------------------------------------------

struct DamageCase {
    const char* Name;
    Bytes File;
    std::string Sentence;  // the refusal, or the warning of a song that plays
    // Decides what Sentence is compared with: the load failure if false, the one load warning if
    // true.
    bool Plays = false;
};

class DamagedFileTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFileTest, EachGetsItsSentence) {
    const DamageCase& c = GetParam();
    TestEngine engine;
    // An exact copy, so that AddressSanitizer sees every read past the file.
    auto exact = std::make_unique<std::uint8_t[]>(c.File.size());
    std::copy(c.File.begin(), c.File.end(), exact.get());
    const bool loaded = engine.LoadSongFromMemory("song", exact.get(), c.File.size());
    ASSERT_EQ(loaded, c.Plays) << engine.LoadFailure();
    if (c.Plays) {
        // Exactly one warning is allowed, so damage that sets off a second one fails too.
        EXPECT_EQ(engine.Facts().LoadWarnings, std::vector<std::string>{c.Sentence});
    } else {
        EXPECT_EQ(engine.LoadFailure(), c.Sentence);
        // A refused file must leave no half-read song in the engine.
        EXPECT_EQ(engine.SongPart().KindOf(), YmSongKind::Unknown);
    }
}

std::vector<DamageCase> DamageCases() {
    const std::vector<Frame> frames = TestFrames(20);
    // 20 frames of 14 registers make 280 bytes, the size the sentences below refer to. Each case
    // changes one thing in an otherwise good file, so that its refusal has one cause.
    const Bytes packed = PackOurs(ymtest::RegisterMajor(frames));
    ymtest::VtxFileSpec spec;
    spec.Texts = {"Made-up Title", "Nobody", "", "", ""};
    const Bytes good = VtxOf(frames, spec, packed);
    std::vector<DamageCase> cases;

    // Only the second half of the packed stream is dropped. The header and texts stay whole, so
    // the fault is first met in unpacking.
    Bytes cut(good.begin(), good.end() - static_cast<std::ptrdiff_t>(packed.size() / 2));
    cases.push_back({"VtxPackedDataCutShort", cut,
                     "the VTX register data do not unpack to the stated 280 bytes (the packed data are damaged or "
                     "cut short)", false});
    ymtest::VtxFileSpec bigger = spec;
    // 280 + 14 * 400 = 5880 is still a whole number of frames, which gets it past the check for
    // whole frames and on to the unpacker.
    bigger.UnpackedSize = 280 + 14 * 400;
    cases.push_back({"VtxStatesMoreThanThePackedDataHold", ymtest::BuildVtxFile(bigger, packed),
                     "the VTX register data do not unpack to the stated 5880 bytes (the packed data are damaged or "
                     "cut short)", false});
    ymtest::VtxFileSpec odd = spec;
    // 281 is 20 * 14 + 1.
    odd.UnpackedSize = 281;
    cases.push_back({"VtxSizeNotWholeFrames", ymtest::BuildVtxFile(odd, packed),
                     "the VTX register data of 281 bytes are not a whole number of 14-register frames", false});
    ymtest::VtxFileSpec huge = spec;
    // 1,400,000,000 is a multiple of 14 and fits in 32 bits, so the refusal comes from the size
    // limit and not from the whole-frames check or a wrapped number.
    huge.UnpackedSize = 14u * 100000000u;
    cases.push_back({"VtxSizeTooLarge", ymtest::BuildVtxFile(huge, packed),
                     "the VTX register data of 1400000000 bytes are more than a song holds (8388608 at most)", false});
    auto withTexts = [](const char* id, std::vector<std::string> texts, std::uint32_t size) {
        ymtest::VtxFileSpec s;
        s.Id = id;
        s.Texts = std::move(texts);
        s.UnpackedSize = size;
        return s;
    };
    Bytes unended = ymtest::BuildVtxFile(withTexts("ym", {"Made-up Title"}, 0), {});
    // One text is ended and the second breaks off after its first letter, so the reader meets the
    // end of the file while looking for a zero byte.
    unended.push_back('x');
    cases.push_back({"VtxTextsRunPastTheEnd", unended,
                     "truncated: the VTX texts (title, author, program, tracker, comment) are not all ended inside "
                     "the file", false});
    Bytes upperUnended = ymtest::BuildVtxFile(withTexts("AY", {"Made-up Title"}, 0), {});
    cases.push_back({"VtxUpperCaseTextsRunPastTheEnd", upperUnended,
                     "truncated: the VTX texts (title, author) are not all ended inside the file", false});
    // All five texts are ended and the file stops right there, with 14 bytes stated and none
    // following.
    cases.push_back({"VtxNoRegisterData", ymtest::BuildVtxFile(withTexts("ym", {"", "", "", "", ""}, 14), {}),
                     "truncated: the VTX file ends before its register data", false});
    cases.push_back({"VtxHeaderCut", Bytes(good.begin(), good.begin() + 10),
                     "truncated: VTX header of 10 bytes, 16 needed", false});
    Bytes otherId = good;
    // Only the id changes. The message shows the first four bytes, so the stereo code 1 and the
    // low byte of the loop frame 0 follow the letters.
    otherId[0] = 'z';
    otherId[1] = 'x';
    cases.push_back({"VtxChipIdNotAyOrYm", otherId, "unknown format (magic \"zx\\x01\\x00\")", false});
    ymtest::VtxFileSpec slow = spec;
    // A clock or rate outside the range only costs its own value: the song still plays, at the
    // default, with a warning.
    slow.Clock = 100000;
    cases.push_back({"VtxClockOutsideWhatPlays", VtxOf(frames, slow, packed),
                     "the stated chip clock of 100000 Hz is outside 1000000..3000000 and is not used", true});
    ymtest::VtxFileSpec noRate = spec;
    noRate.Rate = 0;
    cases.push_back({"VtxRateOutsideWhatPlays", VtxOf(frames, noRate, packed),
                     "the stated frame rate of 0 Hz is outside 10..1000 Hz and is not used", true});

    Bytes psg = {'P', 'S', 'G', 0x1A, 10, 0};
    psg.resize(16);
    Bytes badCommand = psg;
    // The commands start at offset 16. The write takes 16 and 17 and the frame end 18, so the bad
    // byte 0x10 is at 19. The complete frame before it does not save the file: a wrong command is
    // refused, while data that merely stop are played.
    badCommand.insert(badCommand.end(), {0, 1, 0xFF, 0x10, 5, 0xFF, 0xFD});
    cases.push_back({"PsgCommandByteOutOfRange", badCommand,
                     "damaged PSG data: command byte 0x10 at offset 19 (0x00-0x0F, 0xFD, 0xFE or 0xFF expected)", false});
    Bytes badCommandHigh = psg;
    badCommandHigh.insert(badCommandHigh.end(), {0xFC});
    cases.push_back({"PsgCommandByteFC", badCommandHigh,
                     "damaged PSG data: command byte 0xFC at offset 16 (0x00-0x0F, 0xFD, 0xFE or 0xFF expected)", false});
    cases.push_back({"PsgHeaderCut", Bytes(psg.begin(), psg.begin() + 9), "truncated: PSG header of 9 bytes, 16 needed", false});
    Bytes dangling = psg;
    dangling.insert(dangling.end(), {0, 1, 0xFF, 13});
    cases.push_back({"PsgRegisterWithoutValue", dangling,
                     "the PSG data end with a register number without its value; the song plays to there", true});
    Bytes noEnd = psg;
    noEnd.insert(noEnd.end(), {0, 1, 0xFF});
    cases.push_back({"PsgWithoutEndMark", noEnd,
                     "the PSG data end without their end mark (0xFD); the song plays to where they end", true});
    Bytes fastPsg = psg;
    // The header says version 10, so this rate byte is read; 5 Hz is below the lowest rate of 10.
    fastPsg[5] = 5;
    fastPsg.insert(fastPsg.end(), {0, 1, 0xFF, 0xFD});
    cases.push_back({"PsgRateOutsideWhatPlays", fastPsg,
                     "the stated frame rate of 5 Hz is outside 10..1000 Hz and is not used", true});
    Bytes endless = psg;
    // Each pair skips 255 * 4 = 1020 frames, so 700 of them ask for 714,000 from only 1400 bytes.
    // The limit is 8,388,608 bytes over 14 registers, 599,186 whole frames.
    for (int i = 0; i < 700; ++i) endless.insert(endless.end(), {0xFE, 0xFF});
    cases.push_back({"PsgLongerThanASong", endless,
                     "the PSG song is longer than a song may be (599186 frames at most)", false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFileTest, testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Found by content ------------------------------------------------------------------------

TEST(VtxPsgSniffTest, SongsByContentRawOrArchived) {
    const std::vector<Frame> frames = TestFrames(20);
    const Bytes packed = PackOurs(ymtest::RegisterMajor(frames));
    ymtest::VtxFileSpec spec;
    spec.Texts = {"", "", "", "", ""};
    struct Case {
        const char* Name;
        Bytes File;
        ContentKind Kind;
    };
    ymtest::VtxFileSpec slow = spec;
    slow.Clock = 500000;
    ymtest::VtxFileSpec noRate = spec;
    noRate.Rate = 0;
    Bytes text = {'a', 'y', 0, 'b', 'c'};
    // The id and the stereo code 0 fit a VTX header, but after the 16 header bytes only letters
    // follow. With no zero byte to end a text, it is not taken for a song.
    text.resize(40, 'x');
    Bytes stereo7 = VtxOf(frames, spec, packed);
    const Bytes noData = VtxOf(frames, spec, {});  // its last text's end cut off below
    // Byte 2 is the stereo code, and 7 is one past the highest code the header cases use.
    stereo7[2] = 7;
    const std::vector<Case> cases = {
        {"vtx", VtxOf(frames, spec, packed), ContentKind::Song},
        {"psg", ymtest::BuildPsgFile(frames), ContentKind::Song},
        // Played at the defaults, with a warning, so a walk takes them.
        {"vtx clock the engine cannot use", VtxOf(frames, slow, packed), ContentKind::Song},
        {"vtx without a frame rate", VtxOf(frames, noRate, packed), ContentKind::Song},
        {"vtx with unknown stereo code", stereo7, ContentKind::Other},
        {"text that starts with ay", text, ContentKind::Other},
        {"texts not ended", Bytes(noData.begin(), noData.end() - 1), ContentKind::Other},
        {"PSG without 0x1A", {'P', 'S', 'G', ' ', 'x'}, ContentKind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SniffContent(c.File.data(), c.File.size()), c.Kind);
        // The rest is about loading, which the other kinds are not meant to do.
        if (c.Kind != ContentKind::Song) continue;
        // Archived with another file before it: the song is the member that plays.
        TestEngine engine;
        const Bytes archive = PackLh5Archive("song.bin", c.File);
        // An archive is named by its container and not by the song inside, so finding the song
        // takes a load.
        ASSERT_EQ(SniffContent(archive.data(), archive.size()), ContentKind::LhaArchive);
        ASSERT_TRUE(Load(engine, archive)) << engine.LoadFailure();
        EXPECT_EQ(engine.Facts().Frames, frames.size());
        EXPECT_EQ(engine.Facts().ArchiveMembers, 1u);
    }
}

}  // namespace
