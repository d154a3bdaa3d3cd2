#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Lh5Packer.h"
#include "YmplayTestSupport.h"
#include "testsupport/VtxPsgBuilder.h"
#include "ymplay/Report.h"
#include "ymplay/Text.h"

using namespace ymtest;
using Json = nlohmann::json;

namespace {

// Whether text holds one of the characters, or a C0 control other than the line break.
bool HasRawControl(const std::string& text, const std::vector<char32_t>& controls) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n') return true;
    for (char32_t c : controls)
        if (c >= 0x20 && text.find(ymplay::Utf8Of(c)) != std::string::npos) return true;
    return false;
}

}  // namespace

// Every control character in a name or a reason is written as an escape, never as itself, and
// the document reads back to the exact text.
TEST(YmplayReport, JsonEscapesEveryControlCharacter) {
    std::vector<char32_t> controls;
    for (char32_t c = 0; c < 0x20; ++c) controls.push_back(c);
    for (char32_t c = 0x7F; c < 0xA0; ++c) controls.push_back(c);
    // The bidirectional controls, which reorder what a terminal shows, and the line separators.
    controls.insert(controls.end(), {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067,
                                     0x2068, 0x2069, 0x2028, 0x2029});
    for (char32_t c : controls) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        const std::string path = "in/a" + ymplay::Utf8Of(c) + "b.ym", reason = "bad " + ymplay::Utf8Of(c) + " byte";
        const std::string document =
            ymplay::ReportJson({ymplay::RefusalReport(path, reason), ymplay::MakeReport(path, {})});
        EXPECT_FALSE(HasRawControl(document, controls)) << document;
        const Json parsed = Json::parse(document);
        ASSERT_EQ(parsed["files"].size(), 2u);
        EXPECT_EQ(parsed["files"][0]["path"], path);
        EXPECT_EQ(parsed["files"][0]["refused"], reason);
        EXPECT_EQ(parsed["files"][1]["path"], path);
    }
    // The characters next to the escaped ranges are text and stay as they are.
    const std::string kept = "~ \u00A0\u00E9\u200D\u2027\u2030\u206A";
    const std::string document = ymplay::ReportJson({ymplay::RefusalReport("x.ym", kept)});
    EXPECT_NE(document.find(kept), std::string::npos) << document;
}

// The JSON report keeps the fields in their documented order and carries the warnings a text
// report gives: register data that end early, and frames that start DigiDrums the file lacks.
TEST(YmplayReport, JsonCarriesTheWarningsOfTheTextReport) {
    YmFileSpec spec;
    spec.Magic = "YM6!";
    spec.Interleaved = false;
    spec.Frames.assign(20, EffectsFrame());
    spec.Frames[5][9] = 7;  // a drum the file does not have
    spec.Drums = {Ramp(100)};
    spec.EndMarker = false;
    std::vector<std::uint8_t> bytes = BuildYmFile(spec);
    bytes.resize(bytes.size() - 16);
    CYmEngine engine;
    std::string reason;
    ASSERT_TRUE(ymplay::LoadInto(engine, "short.ym", bytes, reason)) << reason;

    const ymplay::SongReport report = ymplay::MakeReport("short.ym", engine.Facts());
    const Json song = Json::parse(ymplay::ReportJson({report}))["files"][0];
    const auto ordered = nlohmann::ordered_json::parse(ymplay::ReportJson({report}))["files"][0];
    std::vector<std::string> keys;
    for (const auto& item : ordered.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "format", "chip", "interleaved", "frames", "duration_seconds",
                                              "loop_frame", "clock", "rate", "effects", "digidrums", "year",
                                              "stereo", "program", "tracker", "title", "author", "comment",
                                              "register_hash", "warnings"}));
    EXPECT_EQ(song["warnings"],
              Json::array({"the register data end 16 bytes early; the missing bytes play as no change (--strict "
                           "refuses such songs)",
                           "some frames start DigiDrums the file does not have; they stay silent"}));
    EXPECT_EQ(song["effects"]["missing_drums"], true);
    EXPECT_EQ(song["effects"]["running"], Json::array({"SID", "DigiDrum"}));
    EXPECT_EQ(song["digidrums"], Json::array({100}));

    // The text gives the same two: the drums on the effects line; the short data go to standard
    // error, so they are not part of the text.
    const std::string text = ymplay::ReportText(report, true);
    EXPECT_NE(text.find("(some frames start DigiDrums the file does not have; they stay silent)\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("bytes early"), std::string::npos) << text;

    // A whole song has none.
    CYmEngine whole;
    YmFileSpec plainSpec;
    plainSpec.Frames.assign(10, Frame{});
    ASSERT_TRUE(ymplay::LoadInto(whole, "whole.ym", BuildYmFile(plainSpec), reason)) << reason;
    const Json plain = Json::parse(ymplay::ReportJson({ymplay::MakeReport("whole.ym", whole.Facts())}))["files"][0];
    EXPECT_EQ(plain["warnings"], Json::array());
    EXPECT_EQ(plain["duration_seconds"], 0.2);
    EXPECT_EQ(plain["rate"], (Json{{"stated", nullptr}, {"effective", 50}}));
}

// A clock or frame rate the song states outside what the chip plays is named with the range it
// is outside, and the value played instead.
TEST(YmplayReport, AStatedClockOrRateOutsideTheRangeIsToldWithTheRange) {
    YmFileSpec spec;
    spec.Magic = "YM5!";
    spec.Frames.assign(10, Frame{});
    spec.Clock = 500000;
    spec.Rate = 5;
    CYmEngine engine;
    std::string reason;
    ASSERT_TRUE(ymplay::LoadInto(engine, "odd.ym", BuildYmFile(spec), reason)) << reason;
    const std::string text = ymplay::ReportText(ymplay::MakeReport("odd.ym", engine.Facts()), true);
    for (const char* line : {"  Clock:      500000 Hz stated, outside 1000000..3000000 (plays at 2000000 Hz)\n",
                             "  Frame rate: 5 Hz stated, outside 10..1000 Hz (plays at 50 Hz)\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
}

// A VTX song's report names its chip, stereo, year, program and tracker; a PSG song's its version
// and its damage; a chip named by --chip shows beside the one the song is for.
TEST(YmplayReport, VtxAndPsgSongsNameTheirChipAndWhatTheyState) {
    std::vector<Frame> frames(12, Frame{});
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i][0] = static_cast<std::uint8_t>(i);
    VtxFileSpec spec;
    spec.Id = "ay";
    spec.Stereo = 3;
    spec.Year = 1991;
    spec.LoopFrame = 4;
    spec.Clock = 1773400;
    spec.UnpackedSize = static_cast<std::uint32_t>(frames.size() * 14);
    spec.Texts = {"Made-up Title", "Nobody", "Some Program", "Some Tracker", "no comment"};
    const std::vector<std::uint8_t> vtx =
        BuildVtxFile(spec, PackedStreamOf(PackLh5Archive("regs", RegisterMajor(frames))));
    CYmEngine engine;
    std::string reason;
    ASSERT_TRUE(ymplay::LoadInto(engine, "song.vtx", vtx, reason)) << reason;
    engine.Configure({});  // the song's own timing
    const ymplay::SongReport report = ymplay::MakeReport("song.vtx", engine.Facts());
    const std::string text = ymplay::ReportText(report, true);
    for (const char* line : {"  Format:     VTX (chip id \"ay\")\n", "  Chip:       AY-3-8910\n",
                             "  Stereo:     3 (BAC) stated\n", "  Year:       1991\n", "  Loop frame: 4\n",
                             "  Clock:      1773400 Hz stated\n", "  Program:    Some Program\n",
                             "  Tracker:    Some Tracker\n", "  Comment:    no comment\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
    const Json song = Json::parse(ymplay::ReportJson({report}))["files"][0];
    EXPECT_EQ(song["format"], "VTX");
    EXPECT_EQ(song["chip"], (Json{{"stated", "AY-3-8910"}, {"effective", "AY-3-8910"}}));
    EXPECT_EQ(song["stereo"]["stated"], 3);
    EXPECT_EQ(song["year"], 1991);
    EXPECT_EQ(song["program"], "Some Program");
    EXPECT_EQ(song["tracker"], "Some Tracker");

    ymplay::Options ym;
    ym.Chip = ChipModel::Ym2149;
    engine.SetChip(ym.Chip);
    const ymplay::SongReport named = ymplay::MakeReport("song.vtx", engine.Facts(), ym);
    EXPECT_NE(ymplay::ReportText(named, true).find("  Chip:       YM2149 (from --chip; the song is for the AY-3-8910)\n"),
              std::string::npos);
    EXPECT_EQ(Json::parse(ymplay::ReportJson({named}))["files"][0]["chip"],
              (Json{{"stated", "AY-3-8910"}, {"effective", "YM2149"}}));

    std::vector<std::uint8_t> psg = BuildPsgFile(frames, {12, 0, false});
    ASSERT_TRUE(ymplay::LoadInto(engine, "song.psg", psg, reason)) << reason;
    engine.SetChip(std::nullopt);
    const ymplay::SongReport log = ymplay::MakeReport("song.psg", engine.Facts());
    const std::string logText = ymplay::ReportText(log, true);
    EXPECT_NE(logText.find("  Format:     PSG, version 12\n"), std::string::npos) << logText;
    EXPECT_NE(logText.find("  Chip:       AY-3-8910\n"), std::string::npos) << logText;
    EXPECT_NE(logText.find("  Loop frame: none stored (0)\n"), std::string::npos) << logText;
    EXPECT_EQ(logText.find("Year:"), std::string::npos) << logText;
    EXPECT_EQ(Json::parse(ymplay::ReportJson({log}))["files"][0]["warnings"],
              Json::array({"the PSG data end without their end mark (0xFD); the song plays to where they end"}));
}

// The hash of a song's register data is the same for the same song in any container, packing or
// frame order, and changes with any register byte; it is FNV-1a over 16 bytes a frame.
TEST(YmplayReport, TheRegisterHashFindsTheSameSongInAnyContainer) {
    std::vector<Frame> frames;
    for (int i = 0; i < 30; ++i) {
        Frame f = ToneFrame(static_cast<std::uint16_t>(100 + 7 * i), static_cast<std::uint8_t>(i % 16));
        f[14] = f[15] = 0;
        frames.push_back(f);
    }
    std::uint64_t expected = 0xcbf29ce484222325u;
    for (const Frame& f : frames)
        for (int r = 0; r < 16; ++r) expected = (expected ^ (r < 14 ? f[r] : 0)) * 0x100000001b3u;

    auto ym = [&](const std::string& magic, bool interleaved, const std::string& title) {
        YmFileSpec spec;
        spec.Magic = magic;
        spec.Frames = frames;
        spec.Interleaved = interleaved;
        spec.Title = title;
        return BuildYmFile(spec);
    };
    const std::vector<std::uint8_t> registers = RegisterMajor(frames);
    VtxFileSpec vtx;
    vtx.UnpackedSize = static_cast<std::uint32_t>(registers.size());
    vtx.Texts = {"a title", "an author", "", "", ""};
    std::vector<Frame> changed = frames;
    changed[17][12] ^= 1;  // one byte of one frame
    YmFileSpec other;
    other.Frames = changed;

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool same;
    };
    const Case cases[] = {
        {"YM3!", ym("YM3!", true, ""), true},
        {"YM5! frame by frame", ym("YM5!", false, "x"), true},
        {"YM6! interleaved, titled, packed", Pack(ym("YM6!", true, "another title")), true},
        {"VTX", BuildVtxFile(vtx, PackedStreamOf(Pack(registers))), true},
        {"PSG", BuildPsgFile(frames), true},
        {"one byte changed", BuildYmFile(other), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CYmEngine engine;
        std::string reason;
        ASSERT_TRUE(ymplay::LoadInto(engine, "song", c.bytes, reason)) << reason;
        const std::uint64_t hash = engine.Facts().RegisterHash;
        EXPECT_EQ(hash == expected, c.same);
        const ymplay::SongReport report = ymplay::MakeReport("song", engine.Facts());
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
        EXPECT_NE(ymplay::ReportText(report, false).find(std::string("  Registers:  ") + digits + "\n"),
                  std::string::npos);
        EXPECT_EQ(Json::parse(ymplay::ReportJson({report}))["files"][0]["register_hash"], digits);
    }
}
