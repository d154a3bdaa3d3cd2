#pragma once
// The forms of option values CLI11 checks for ymplay: each a validator whose message, when it
// refuses a value, reads after the option's name ("must be a whole number from 1 to 256 (got
// "0")"). Validators that accept a value may rewrite it into the plain form CLI11 then converts
// (a time into its seconds, a number without leading zeros), and give the same form again when
// run on their own result.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace ymplay {

// Plain decimal digits only: no sign, no spaces, no hex, so "-1" or "2e6" never slip through.
std::optional<std::uint64_t> ParseWhole(const std::string& text);
// Digits with at most one decimal point ("2", "2.5", ".5").
std::optional<double> ParseDecimal(const std::string& text);
// A time: seconds ("90", "90.5"), minutes and seconds ("1:30", "1:30.5") or hours, minutes and
// seconds ("1:02:03.25"). The parts after the first have two digits and stay under 60.
std::optional<double> ParseTime(const std::string& text);
// Voices by letter, separated by commas ("A,C", any letter case), as a mask: bit 0 for A.
std::optional<unsigned> ParseVoices(const std::string& text);

// " (got "text")", the end of every refusal of a value.
std::string Got(const std::string& text);

namespace values {

// A whole number from low to high.
CLI::Validator Whole(std::uint64_t low, std::uint64_t high);
// A decimal number of the unit ("hertz") from low to high.
CLI::Validator Decimal(const char* unit, double low, double high);
// A time from low to high seconds, rewritten into seconds.
CLI::Validator Time(double low, double high);
// A time above 0 and up to high seconds, kept as given for the message that refuses it once the
// sample rate is known and it proves shorter than one sample.
CLI::Validator Length(double high);
// Voices by letter, rewritten in capitals.
CLI::Validator Voices();
// One of the words.
CLI::Validator OneOf(const std::vector<std::string>& words);
// Not empty: what must be said, when it is.
CLI::Validator NotEmpty(const std::string& what);
// What a switch may be given after '=': true or false.
CLI::Validator Switch();

}  // namespace values

// The choices as the help and the messages list them: "wav|flac|raw" and "wav, flac or raw".
std::string ChoicesBar(const std::vector<std::string>& words);
std::string ChoicesSaid(const std::vector<std::string>& words);

}  // namespace ymplay
