// What `cmake --install` puts under a prefix, and whether the manual page and the shell
// completion keep up with the options ymplay actually has.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "ToolRunner.h"

namespace fs = std::filesystem;
using tooltest::RunTool;
using tooltest::TempDir;

namespace {

// Takes the file as raw bytes, so it serves for the PNG icon as well as for text.
std::string ReadText(const fs::path& file) {
    const auto bytes = tooltest::ReadFile(file);
    return {bytes.begin(), bytes.end()};
}

// The long options ymplay --help lists.
std::set<std::string> HelpOptions() {
    const std::string help = RunTool({YMPLAY_EXE, "--help"}).out;
    std::set<std::string> options;
    // An option counts only at the start or after a space or comma, so a double hyphen inside a
    // word is passed over. Group 2 is the option without that separator: ", --format" gives
    // "--format". The set then drops repeats.
    const std::regex option(R"((^|[ ,])(--[a-z][a-z-]*))");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
        options.insert((*it)[2]);
    }
    return options;
}

// The tests share one installation, made before the first of them and only read afterwards, so
// their order does not matter.
class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = new TempDir;
        // The explicit prefix overrides the configured one, which keeps the install inside the
        // temporary folder. The build directory must already be built, as installing only copies
        // from it.
        const auto run = RunTool({"cmake", "--install", VX_BINARY_DIR, "--prefix", prefix_->path().string()});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }
    static fs::path Path(const std::string& relative) { return prefix_->path() / relative; }
    static TempDir* prefix_;
};
TempDir* Installed::prefix_ = nullptr;

TEST_F(Installed, PutsEachFileInItsPlace) {
    std::vector<std::string> files = {"bin/ymplay", "share/man/man1/ymplay.1",
                                      "share/bash-completion/completions/ymplay"};
#ifdef VX_WITH_GUI
    files.insert(files.end(), {"bin/vxcalc", "share/applications/vxcalc.desktop",
                               "share/icons/hicolor/32x32/apps/vxcalc.png"});
#endif
    // A missing file fails its own check without stopping the loop, so one run names them all.
    for (const std::string& file : files) EXPECT_TRUE(fs::is_regular_file(Path(file))) << file;
    const auto perms = fs::status(Path("bin/ymplay")).permissions();
    EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none);
    // Runs the installed copy, not the one in the build tree, because installing can change a
    // binary's run path.
    const auto version = RunTool({Path("bin/ymplay").string(), "--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("ymplay"), std::string::npos);
}

TEST_F(Installed, ManualPageFormatsCleanlyAndNamesEveryOption) {
    const fs::path page = Path("share/man/man1/ymplay.1");
    // groff's warnings (-ww) go to stderr; a clean page has none.
    const auto formatted = RunTool({"groff", "-man", "-ww", "-Tutf8", page.string()});
    ASSERT_EQ(formatted.exitCode, 0) << formatted.err;
    // Warnings alone need not change groff's exit code, so the error output is checked as well.
    EXPECT_EQ(formatted.err, "");
    const std::string text = ReadText(page);
    EXPECT_EQ(text.find("@PROJECT_VERSION@"), std::string::npos) << "version not filled in";
    for (const std::string section : {".SH SYNOPSIS", ".SH OPTIONS", ".SH KEYS", ".SH EXIT STATUS", ".SH FILES",
                                      ".SH EXAMPLES"}) {
        EXPECT_NE(text.find(section), std::string::npos) << section;
    }
    // Roff writes a hyphen in an option as "\-".
    const std::string plain = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    const auto options = HelpOptions();
    // Without this floor, a help text that yielded no options would let the loop below pass with
    // nothing checked.
    ASSERT_GT(options.size(), 20u);
    for (const std::string& option : options) EXPECT_NE(plain.find(option), std::string::npos) << option;
}

// Runs the installed completion for the words typed so far and returns what it offers.
std::string Complete(const fs::path& script, const std::string& words) {
    // Sets up by hand what bash gives a completion function. COMP_CWORD is the index of the last
    // word: "ymplay --form" makes two words, so it is 1. A trailing '' stands for a cursor after a
    // space, where a new word begins. The offers are joined by spaces and echo ends them with a
    // newline, so no offers come back as "\n".
    const std::string program = "source '" + script.string() + "'; COMP_WORDS=(" + words +
                                "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _ymplay; echo \"${COMPREPLY[*]}\"";
    const auto run = RunTool({"bash", "-c", program});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

TEST_F(Installed, CompletionOffersEveryOptionAndFixedValues) {
    const fs::path script = Path("share/bash-completion/completions/ymplay");
    std::set<std::string> offered;
    std::istringstream words(Complete(script, "ymplay --"));
    for (std::string word; words >> word;) offered.insert(word);
    for (const std::string& option : HelpOptions()) EXPECT_EQ(offered.count(option), 1u) << option;
    // The solo case completes inside a comma list: A is already named, so only B and C are offered
    // after it. The sample rate has no fixed values, hence the bare newline.
    const struct {
        const char* words;
        const char* offered;
    } cases[] = {
        {"ymplay --form", "--format\n"},   {"ymplay --format ''", "wav flac raw m3u\n"},
        {"ymplay --solo A,", "A,B A,C\n"},
        {"ymplay --timebase s", "sample\n"}, {"ymplay --bits ''", "8 16 24\n"},
        {"ymplay --layout 6", "6\n"},       {"ymplay --samplerate ''", "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Complete(script, c.words), c.offered) << c.words;
}

#ifdef VX_WITH_GUI
TEST_F(Installed, DesktopEntryStartsTheProgramWithItsIcon) {
    const std::string entry = ReadText(Path("share/applications/vxcalc.desktop"));
    // The newlines on both sides make this match a whole line, so a longer command or a path
    // before the name would fail.
    EXPECT_NE(entry.find("\nExec=vxcalc\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=vxcalc\n"), std::string::npos);
    const auto valid = RunTool({"desktop-file-validate", Path("share/applications/vxcalc.desktop").string()});
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    const std::string icon = ReadText(Path("share/icons/hicolor/32x32/apps/vxcalc.png"));
    // A PNG file starts with one non-text byte followed by these three letters.
    EXPECT_EQ(icon.substr(1, 3), "PNG");
}
#endif

}  // namespace
