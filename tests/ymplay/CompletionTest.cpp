// The bash completion, run in a bash of its own as the shell runs it on Tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "YmplayTestSupport.h"

namespace {

namespace fs = std::filesystem;

// What the completion offers for the words typed so far (the last is the one being completed),
// one entry per line.
std::vector<std::string> Complete(const fs::path& dir, const std::vector<std::string>& words) {
    std::string array;
    for (const std::string& word : words) {
        std::string quoted = "'";
        for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        array += " " + quoted + "'";
    }
    const fs::path script = dir / "complete.sh";
    std::ofstream(script) << "source '" << VX_SOURCE_DIR << "/ymplay/share/ymplay.bash-completion'\n"
                          << "cd '" << dir.string() << "/songs'\n"
                          << "COMP_WORDS=(ymplay" << array << ")\n"
                          << "COMP_CWORD=" << words.size() << "\n"
                          << "_ymplay\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    std::vector<std::string> offered;
    FILE* out = popen(("bash '" + script.string() + "'").c_str(), "r");
    char line[4096];
    while (out && std::fgets(line, sizeof line, out)) {
        std::string entry(line);
        if (!entry.empty() && entry.back() == '\n') entry.pop_back();
        if (!entry.empty()) offered.push_back(entry);
    }
    if (out) pclose(out);
    std::sort(offered.begin(), offered.end());
    return offered;
}

}  // namespace

// Nearly every path of a real collection has spaces: a name is offered whole, however the
// typed part quotes its spaces, after an option or as an input.
TEST(YmplayCompletion, NamesWithSpacesCompleteWhole) {
    const fs::path dir = ymtest::ScratchDir("completion");
    fs::create_directories(dir / "songs" / "Misc Dir");
    for (const char* name : {"songs/Misc Dir/a b.ym", "songs/My Song.ym", "songs/Mine.ym", "songs/it's.ym"})
        std::ofstream(dir / name) << "x";
    struct Case {
        std::string typed;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {"M", {"Mine.ym", "Misc Dir", "My Song.ym"}},
        {"Misc\\ D", {"Misc Dir"}},
        {"\"Misc D", {"Misc Dir"}},
        {"'My S", {"My Song.ym"}},
        {"Misc\\ Dir/a\\ ", {"Misc Dir/a b.ym"}},
        {"it\\'", {"it's.ym"}},
        {"Nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Complete(dir, {c.typed}), c.offered);
        EXPECT_EQ(Complete(dir, {"--exact", "-o", c.typed}), c.offered);
    }
    EXPECT_EQ(Complete(dir, {"--form"}), std::vector<std::string>{"--format"});
    EXPECT_EQ(Complete(dir, {"--format", "f"}), std::vector<std::string>{"flac"});
    EXPECT_EQ(Complete(dir, {"--no-ex"}), std::vector<std::string>{"--no-exact"});
}
