/*
 * Checks which texts Unit1::StrToInt turns into a 32-bit number and which it refuses with a
 * std::runtime_error, with one table of texts for each outcome.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "matrix/Stepper.h"

namespace {

struct Accepted {
    const char* text;
    std::int32_t value;
};

TEST(StrToInt, AcceptsDecimalAndHexadecimalForms) {
    // The sign goes before the hexadecimal prefix, so "-$10" gives -16; leading spaces and zeros
    // do not count.
    const Accepted cases[] = {
        {"0", 0},
        {"1", 1},
        {"-1", -1},
        {"+7", 7},
        {"   -12", -12},
        {"007", 7},
        {"300", 300},
        {"$FF", 255},
        {"$ff", 255},
        {"x1A", 26},
        {"X1a", 26},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {" +0x7f", 127},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", 2147483647},
        {"-$80000000", INT32_MIN},
        {"000000000000000000001", 1},
    };
    for (const Accepted& c : cases) EXPECT_EQ(Unit1::StrToInt(c.text), c.value) << c.text;
}

TEST(StrToInt, RefusesEverythingElseWithTheConversionMessage) {
    // Hexadecimal does not wrap to negative: "$80000000" is 2147483648, one past the maximum,
    // though "-$80000000" just fits. Spaces may lead but not trail.
    const char* refused[] = {
        "",    " ",   "1 ",         "- 1",         "+",         "-",         "$",
        "0x",  "x",   "1.0",        "1e3",         "abc",       "$G",        "0x1g",
        "--1", "+-1", "2147483648", "-2147483649", "$80000000", "$FFFFFFFF", "99999999999999999999",
        "\t1", "١",   "1\n",        "0b1",         "$-1",       "١٢",
    };
    for (const char* text : refused) {
        try {
            Unit1::StrToInt(text);
            // Not fatal, so the remaining texts are still tried.
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const std::runtime_error& error) {
            // The message quotes the text unchanged, so "1 " keeps its space inside the quotes.
            EXPECT_EQ(std::string(error.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

}  // namespace
