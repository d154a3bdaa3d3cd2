// The user's defaults file, read with CLI11's config reader one line at a time, so that a fault
// can be named with its line.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ymplay/OptionTable.h"
#include "ymplay/Options.h"

namespace ymplay {
namespace {

// Checks one setting against the options and adds it to the defaults; the fault, if any.
std::string AddSetting(const CLI::App& app, const CLI::ConfigItem& item, int line, Defaults& defaults) {
    const std::string name = item.fullname();
    const CLI::Option* option = item.parents.empty() ? app.get_option_no_throw("--" + name) : nullptr;
    if (!option) return "unknown setting \"" + name + "\"";
    if (!option->get_configurable())
        return name + " cannot be a default: what ymplay does is chosen on the command line";
    const bool isSwitch = option->get_expected_min() == 0;
    if (item.inputs.size() != 1 || (isSwitch && item.inputs[0] != "true" && item.inputs[0] != "false"))
        return name + (isSwitch ? " must be true or false" : " takes one value");
    if (isSwitch && item.inputs[0] == "false") return {};  // every switch is off unless turned on
    defaults.Args.push_back("--" + name);
    defaults.Lines.push_back(line);
    if (!isSwitch) {
        defaults.Args.push_back(item.inputs[0]);
        defaults.Lines.push_back(line);
    }
    return {};
}

}  // namespace

std::string DefaultsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/ymplay/config";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/ymplay/config";
    return {};
}

Defaults ReadDefaults(const std::string& path) {
    Defaults defaults;
    defaults.Path = path;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        defaults.Error = "cannot read " + path + ": " + std::strerror(EISDIR);
        return defaults;
    }
    std::ifstream in(path);
    if (!in) {
        if (errno != ENOENT) defaults.Error = "cannot read " + path + ": " + std::strerror(errno);
        return defaults;
    }

    CLI::App app;
    Options options;
    Times times;
    DeclareOptions(app, options, times);
    const CLI::ConfigTOML reader;
    std::string section;  // a [section] makes the names below it section.name, which no option has
    int number = 0;
    for (std::string text; std::getline(in, text);) {
        ++number;
        const auto fault = [&](const std::string& why) {
            defaults.Error = path + ":" + std::to_string(number) + ": " + why;
            return defaults;
        };
        std::istringstream line(text);
        std::vector<CLI::ConfigItem> items;
        try {
            items = reader.from_config(line);
        } catch (const CLI::Error& error) {
            return fault(error.what());
        }
        for (CLI::ConfigItem& item : items) {
            if (!item.parents.empty() && (item.name == "++" || item.name == "--")) {
                if (item.name == "++") section = item.fullname().substr(0, item.fullname().size() - 3);
                continue;
            }
            if (!section.empty()) item.parents.insert(item.parents.begin(), section);
            if (std::string why = AddSetting(app, item, number, defaults); !why.empty()) return fault(why);
        }
    }
    return defaults;
}

}  // namespace ymplay
