// The help text, made from the options' declarations: their names, value forms, groups and help.
#include <sstream>

#include "ymplay/OptionTable.h"
#include "ymplay/Options.h"

namespace ymplay {
namespace {

constexpr std::size_t Width = 78;   // the longest line
// Leaves 78 - 21 = 57 characters of help on each line.
constexpr std::size_t Column = 21;  // where an option's help starts

// Words filled into lines from the column on; a line of the text that starts with spaces (a
// table) is kept as it stands.
std::string Fill(const std::string& text, std::size_t firstUsed) {
    std::string out;
    std::size_t used = firstUsed;
    std::istringstream lines(text);
    bool firstLine = true;
    for (std::string line; std::getline(lines, line); firstLine = false) {
        if (!firstLine && line.rfind("  ", 0) == 0) {
            out += "\n" + std::string(Column, ' ') + line;
            // Makes the next word, if one follows, fail the width test and start a new line at the
            // column.
            used = Width;  // a table line ends its line
            continue;
        }
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            // The 1 is the space before the word: at 70 used, a word of 7 still fits and one of 8
            // moves down. At the column itself no break is made, so a word too long for a whole
            // line overflows instead of leaving an empty one.
            if (used > Column && used + 1 + word.size() > Width) {
                out += "\n" + std::string(Column, ' ');
                used = Column;
            } else if (used > Column) {
                out += ' ';
                ++used;
            }
            out += word;
            used += word.size();
        }
    }
    return out + "\n";
}

// "  -o, --output OUT   render ...": the names, the value's form, the help.
std::string OptionLine(const CLI::Option& option) {
    std::string names;
    for (const std::string& name : option.get_snames()) names += (names.empty() ? "-" : ", -") + name;
    // CLI11 lists these names among the long ones too, so they are filtered out below; the closing
    // text of UsageText explains the --no- forms for all switches together.
    const auto& negations = option.get_fnames();
    for (const std::string& name : option.get_lnames())
        if (std::find(negations.begin(), negations.end(), name) == negations.end())
            names += (names.empty() ? "--" : ", --") + name;
    if (!option.get_option_text().empty()) names += " " + option.get_option_text();
    std::string line = "  " + names;
    // At least one space must separate names and help. "  -o, --output OUT" has 18 characters and
    // gets 3 spaces; from 21 characters on, the help starts on the next line.
    if (line.size() + 1 > Column) line += "\n" + std::string(Column, ' ');
    else line += std::string(Column - line.size(), ' ');
    return line + Fill(option.get_description(), Column);
}

// Keeps the order of declaration and skips purely positional arguments, which have no names to
// list.
std::string OptionsOf(const CLI::App& app, const std::string& group) {
    std::string text;
    for (const CLI::Option* option : app.get_options())
        if (option->get_group() == group && option->nonpositional()) text += OptionLine(*option);
    return text;
}

}  // namespace

// The app is filled by the same DeclareOptions but parses nothing; it is only read for its
// declarations, so options and times are mere targets for them.
std::string UsageText() {
    CLI::App app;
    Options options;
    Times times;
    DeclareOptions(app, options, times);

    std::string text =
        "Usage: ymplay [options] FILE...\n"
        "Plays YM chip-music files (YM2!, YM3!, YM3b, YM5!, YM6!), VTX songs and PSG\n"
        "register-write logs, raw or packed in LHA archives, on the default sound\n"
        "device, or renders them to WAV or FLAC files.\n";
    // Name selects the options and Heading is what gets printed. An option whose group is neither
    // listed in OptionGroups nor empty would not show up in the help.
    for (const OptionGroup& group : OptionGroups()) text += std::string("\n") + group.Heading + "\n" + OptionsOf(app, group.Name);
    // This text does not go through Fill, so its line breaks are set by hand and have to respect
    // Width. The options placed in the middle are those with an empty group name. The statuses
    // from 129 up are 128 plus the signal's number, as StopSignals::Status returns them (SIGTERM
    // is 15, hence 143), so a change to StopSignalNumbers needs one here too.
    text +=
        "\n"
        "Keys while playing on a terminal: space pauses and resumes; left and right\n"
        "seek 10 s, Shift+left and Shift+right (or , and .) 1 s, up and down 60 s\n"
        "forward and back; Home goes to the start; 1, 2 and 3 turn voices A, B and C\n"
        "off and on; 9 and 0 (or - and +) turn the volume down and up by 5 % of full;\n"
        "n plays the next file, p (or b) the previous one; q quits.\n"
        "\n" +
        OptionsOf(app, "") +
        "\n"
        "A switch also takes =true or =false; those a defaults file may hold have a\n"
        "--no- form that turns them off (--no-exact; --view undoes --no-view).\n"
        "\n"
        "Defaults: $XDG_CONFIG_HOME/ymplay/config (else ~/.config/ymplay/config) holds\n"
        "options by their long names, one per line (samplerate = 48000, exact = true);\n"
        "the command line wins. What ymplay does is chosen on the command line alone:\n"
        "output, format, force, info and json are no defaults.\n"
        "\n"
        "Exit status: 0 every file played, rendered or described; 1 some file was\n"
        "refused or failed; 2 the command line was refused; 130 stopped by Ctrl-C;\n"
        "143 stopped by SIGTERM; 129 by SIGHUP (a closed terminal); 131 by Ctrl-\\.\n";
    return text;
}

std::string VersionText() { return std::string("ymplay ") + VX_VERSION + "\n"; }

}  // namespace ymplay
