#pragma once
// ymplay's options, declared once on a CLI11 app: names, value forms and their checks, choices,
// the help line of each and its group; and the rules between options, as a table.

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "ymplay/Options.h"

namespace ymplay {

// Times stay in seconds until the sample rate is known, whichever order the options come in.
struct Times {
    std::optional<double> Seconds;
    std::string SecondsText;  // --seconds as given, for its message
    std::optional<double> Fade;
    double Start = 0.0;
};

// The groups of the help, in their order; options of no group close the list.
struct OptionGroup {
    const char* Name;
    const char* Heading;  // the help's heading
};
const std::vector<OptionGroup>& OptionGroups();

// Every option and the input files on app, read into o and times. Each option's callback runs as
// it is read, so the first fault on the command line is the one reported. -h and --help, and
// --version, stop the parse with CLI::CallForHelp and CLI::CallForVersion. Options the defaults
// file may not hold (those that choose what ymplay does rather than how) are not configurable.
void DeclareOptions(CLI::App& app, Options& o, Times& times);

// The rules between options, checked in this order once every value is known.
struct Rule {
    bool (*Broken)(const Options&);
    std::string Message;
};
const std::vector<Rule>& OptionRules();

}  // namespace ymplay
