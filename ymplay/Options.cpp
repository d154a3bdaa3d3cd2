#include "ymplay/Options.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ymplay/OptionTable.h"
#include "ymplay/OptionValues.h"

namespace ymplay {
namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The value a refusal quotes: the text in its closing (got "..."); empty when it quotes none.
std::string QuotedValue(const std::string& message) {
    const std::size_t got = message.rfind(" (got \"");
    if (got == std::string::npos || message.size() < got + 9) return {};
    return message.substr(got + 7, message.size() - got - 9);
}

// The option's name as the user typed it for the value refused (-j or --jobs), so the message
// names what is on the command line.
std::string TypedName(const std::vector<std::string>& args, const CLI::Option& option, const std::string& value) {
    for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
        const std::string& arg = args[i];
        for (const std::string& name : option.get_lnames()) {
            const std::string typed = "--" + name;
            if (arg == typed && i + 1 < args.size() && args[i + 1] == value) return typed;
            if (arg == typed + "=" + value) return typed;
        }
        for (const std::string& name : option.get_snames()) {
            const std::string typed = "-" + name;
            if (arg == typed && i + 1 < args.size() && args[i + 1] == value) return typed;
            if (arg == typed + value) return typed;
        }
    }
    return option.get_name();
}

// What CLI11 refused, in ymplay's words.
std::string Refusal(const CLI::App& app, const std::vector<std::string>& args, const CLI::ValidationError& error) {
    const std::string what = error.what();
    const std::size_t colon = what.find(": ");
    const CLI::Option* option = colon == std::string::npos ? nullptr : app.get_option_no_throw(what.substr(0, colon));
    if (!option) return what;
    const std::string body = what.substr(colon + 2);
    return TypedName(args, *option, QuotedValue(body)) + " " + body;
}

struct Parsed {
    Options Opts;
    Times When;
    bool Help = false;
    bool Version = false;
    std::string Error;
};

// Reads the arguments; the message of the first fault, if any.
Parsed ParseArguments(const std::vector<std::string>& args) {
    Parsed parsed;
    CLI::App app{"ymplay"};
    DeclareOptions(app, parsed.Opts, parsed.When);
    std::vector<const char*> argv{"ymplay"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        parsed.Help = true;
    } catch (const CLI::CallForVersion&) {
        parsed.Version = true;
    } catch (const CLI::ValidationError& error) {
        parsed.Error = Refusal(app, args, error);
    } catch (const CLI::ExtrasError& error) {
        const auto left = app.remaining();
        const auto unknown = std::find_if(left.begin(), left.end(),
                                          [](const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; });
        parsed.Error = unknown == left.end() ? error.what() : "unknown option " + Quoted(*unknown);
    } catch (const CLI::ArgumentMismatch&) {
        // Every value option takes exactly one value, so this is one at the end without its value.
        parsed.Error = args.back() + " needs a value";
    } catch (const CLI::ParseError& error) {
        parsed.Error = error.what();
    }
    return parsed;
}

// Counts the times in samples at the sample rate chosen.
std::string CountSamples(const Times& times, Options& o) {
    const auto samples = [&](double seconds) { return std::nearbyint(seconds * o.SampleRate); };
    if (times.Seconds) {
        if (samples(*times.Seconds) < 1.0)
            return "--seconds must be at least one sample long, 1/" + std::to_string(o.SampleRate) + " of a second at " +
                   std::to_string(o.SampleRate) + " Hz" + Got(times.SecondsText);
        o.SampleLimit = static_cast<std::uint64_t>(samples(*times.Seconds));
    }
    if (times.Fade) o.FadeSamples = static_cast<std::uint64_t>(samples(*times.Fade));
    o.StartSample = static_cast<std::uint64_t>(samples(times.Start));
    return {};
}

// A fault in the defaults, named with the file and the line of the setting: each is read alone.
std::string DefaultsFault(const Defaults& defaults) {
    if (!defaults.Error.empty()) return defaults.Error;
    for (std::size_t i = 0; i < defaults.Args.size();) {
        std::size_t end = i + 1;
        while (end < defaults.Args.size() && defaults.Lines[end] == defaults.Lines[i]) ++end;
        const std::vector<std::string> setting(defaults.Args.begin() + i, defaults.Args.begin() + end);
        if (std::string fault = ParseArguments(setting).Error; !fault.empty())
            return defaults.Path + ":" + std::to_string(defaults.Lines[i]) + ": " + fault;
        i = end;
    }
    return {};
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args, const Defaults& defaults) {
    ParseResult result;
    // --help and --version answer whatever the defaults hold.
    if (const Parsed alone = ParseArguments(args); alone.Help || alone.Version) {
        result.Help = alone.Help;
        result.Version = alone.Version;
        return result;
    }
    // A fault in the defaults is named as the file's, before the command line can hide it.
    if (result.Error = DefaultsFault(defaults); !result.Error.empty()) return result;

    std::vector<std::string> all = defaults.Args;
    all.insert(all.end(), args.begin(), args.end());
    Parsed parsed = ParseArguments(all);
    result.Opts = std::move(parsed.Opts);
    result.Error = parsed.Error.empty() ? CountSamples(parsed.When, result.Opts) : parsed.Error;
    for (const Rule& rule : OptionRules())
        if (result.Error.empty() && rule.Broken(result.Opts)) result.Error = rule.Message;
    return result;
}

}  // namespace ymplay
