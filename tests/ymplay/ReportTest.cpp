#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "YmplayTestSupport.h"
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
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "format", "interleaved", "frames", "duration_seconds",
                                              "loop_frame", "clock", "rate", "effects", "digidrums", "title",
                                              "author", "comment", "warnings"}));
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
