/*
 * Turns the text of option values into numbers or masks and refuses what is out of form or range.
 * The Parse functions hold the grammar and give nothing for refused text; the factories in values
 * wrap that grammar or a simple comparison in a CLI::Validator. Its function returns an empty
 * string to accept and the refusal otherwise. Some validators also rewrite the text in place, and
 * the rewritten text is what CLI11 converts afterwards. No state is shared: each validator carries
 * its limits or words in its lambda.
 */
#include "ymplay/OptionValues.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace ymplay {

// The cap of 18 digits, leading zeros included, keeps the value below 2^64, so from_chars cannot
// overflow and its result goes unchecked.
std::optional<std::uint64_t> ParseWhole(const std::string& text) {
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The character test comes first because from_chars alone would also take a minus sign, an
// exponent, "inf" or "nan". The test on end then makes sure the whole text was used.
std::optional<double> ParseDecimal(const std::string& text) {
    if (text.empty() || text.size() > 24 || text == "." || std::count(text.begin(), text.end(), '.') > 1 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; }))
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseTime(const std::string& text) {
    std::vector<std::string> parts;
    // At least one part is pushed, so empty text becomes one empty part, which ParseDecimal
    // refuses. "1:" fails the same way on its last part.
    for (std::size_t from = 0;;) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    if (parts.size() > 3) return std::nullopt;
    double seconds = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::string& part = parts[i];
        std::optional<double> value;
        // Only the last part may have a fraction; "1.5:30" fails in ParseWhole.
        if (last)
            value = ParseDecimal(part);
        else if (auto whole = ParseWhole(part))
            value = static_cast<double>(*whole);
        if (!value) return std::nullopt;
        if (i > 0) {
            // Counts the digits before the point: find gives npos when there is none, and min
            // turns that into the length. "30.5" counts 2 and passes, "5" counts 1 and is refused.
            // The first part skips this test, so "90:00" is 5400 seconds.
            const std::size_t digits = std::min(part.find('.'), part.size());
            if (digits != 2 || *value >= 60) return std::nullopt;
        }
        // Each further part moves the sum up one unit: "1:02:03.25" goes 1, then 62, then 3723.25.
        seconds = seconds * 60 + *value;
    }
    return seconds;
}

// An even length means empty text or a letter or comma too many. "A,C" sets bits 0 and 2, giving
// 5; a repeated letter sets its bit again without harm. Accepted text names at least one voice, so
// the mask is not 0.
std::optional<unsigned> ParseVoices(const std::string& text) {
    // Letters at the even places, commas between them.
    if (text.size() % 2 == 0) return std::nullopt;
    unsigned mask = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (i % 2 == 1 ? c != ',' : c < 'A' || c > 'C') return std::nullopt;
        if (i % 2 == 0) mask |= 1u << (c - 'A');
    }
    return mask;
}

// QuotedValue in Options.cpp finds the refused value by this exact opening and the two closing
// characters, so the two must change together.
std::string Got(const std::string& text) { return " (got \"" + text + "\")"; }

std::string ChoicesBar(const std::vector<std::string>& words) {
    std::string listed;
    for (const std::string& word : words) listed += (listed.empty() ? "" : "|") + word;
    return listed;
}

// The test for the first word comes before the one for the last, so a single word stands alone
// without " or ".
std::string ChoicesSaid(const std::vector<std::string>& words) {
    std::string listed;
    for (std::size_t i = 0; i < words.size(); ++i)
        listed += std::string(i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return listed;
}

namespace {

// A number as the messages write a limit: "600", "0.5".
std::string Number(double value) {
    // A stream's default format keeps six significant digits and drops trailing zeros.
    std::ostringstream out;
    out << value;
    return out.str();
}

// Seconds as CLI11 reads them back into a double, exactly.
std::string SecondsText(double seconds) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double;
    // 64 bytes are ample for that, so ec is not looked at.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return std::string(buffer, end);
}

}  // namespace

namespace values {

CLI::Validator Whole(std::uint64_t low, std::uint64_t high) {
    return CLI::Validator(
        [low, high](std::string& text) {
            const auto value = ParseWhole(text);
            if (!value || *value < low || *value > high)
                return "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) + Got(text);
            text = std::to_string(*value);  // no leading zero is read as octal
            return std::string();
        },
        std::to_string(low) + ".." + std::to_string(high));
}

// The lambda copies the pointer unit, not its characters, so the text must outlive the validator,
// as a string literal does.
CLI::Validator Decimal(const char* unit, double low, double high) {
    return CLI::Validator(
        [=](std::string& text) {
            const auto value = ParseDecimal(text);
            if (!value || *value < low || *value > high)
                return std::string("must be a number of ") + unit + " from " + Number(low) + " to " + Number(high) +
                       Got(text);
            return std::string();
        },
        Number(low) + ".." + Number(high));
}

CLI::Validator Time(double low, double high) {
    return CLI::Validator(
        [=](std::string& text) {
            const auto value = ParseTime(text);
            if (!value || *value < low || *value > high)
                return "must be a number of seconds from " + Number(low) + " to " + Number(high) + Got(text);
            // Rewritten only after the check, so a refusal quotes what was typed. "1:30.5" becomes
            // "90.5", which CLI11 can convert to a double.
            text = SecondsText(*value);
            return std::string();
        },
        "TIME");
}

// Zero is refused here, unlike in Time with a low of 0. The text keeps its form, so "1:30" still
// needs ParseTime wherever its seconds are wanted.
CLI::Validator Length(double high) {
    return CLI::Validator(
        [=](std::string& text) {
            const auto value = ParseTime(text);
            if (!value || *value <= 0 || *value > high)
                return "must be a number of seconds above 0 and up to " + Number(high) + Got(text);
            return std::string();
        },
        "TIME");
}

CLI::Validator Voices() {
    return CLI::Validator(
        [](std::string& text) {
            if (!ParseVoices(text)) return "must name voices A, B or C, separated by commas" + Got(text);
            for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return std::string();
        },
        "VOICES");
}

// The comparison is exact, letter case included. The words are copied into the lambda, so the
// caller's list may go away.
CLI::Validator OneOf(const std::vector<std::string>& words) {
    return CLI::Validator(
        [words](std::string& text) {
            if (std::find(words.begin(), words.end(), text) != words.end()) return std::string();
            return "must be " + ChoicesSaid(words) + Got(text);
        },
        ChoicesBar(words));
}

// This refusal quotes no value, so QuotedValue yields empty text, which is just the value refused.
CLI::Validator NotEmpty(const std::string& what) {
    return CLI::Validator([what](std::string& text) { return text.empty() ? "needs " + what : std::string(); },
                          "NOT EMPTY");
}

// Only these two lower-case words pass; "1", "yes" and "TRUE" are refused.
CLI::Validator Switch() {
    return CLI::Validator(
        [](std::string& text) {
            if (text == "true" || text == "false") return std::string();
            return "takes no value other than true or false" + Got(text);
        },
        "SWITCH");
}

}  // namespace values
}  // namespace ymplay
