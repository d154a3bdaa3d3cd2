#include <gtest/gtest.h>

#include <QString>

#include <stdexcept>

#include "matrix/Unit1.h"

namespace {

struct Accepted {
    const char16_t* text;
    std::int32_t value;
};

TEST(StrToInt, AcceptsDecimalAndHexadecimalForms) {
    const Accepted cases[] = {
        {u"0", 0},
        {u"1", 1},
        {u"-1", -1},
        {u"+7", 7},
        {u"   -12", -12},
        {u"007", 7},
        {u"300", 300},
        {u"$FF", 255},
        {u"$ff", 255},
        {u"x1A", 26},
        {u"X1a", 26},
        {u"0x10", 16},
        {u"0X10", 16},
        {u"-$10", -16},
        {u" +0x7f", 127},
        {u"2147483647", 2147483647},
        {u"-2147483648", INT32_MIN},
        {u"$7FFFFFFF", 2147483647},
        {u"-$80000000", INT32_MIN},
        {u"000000000000000000001", 1},
    };
    for (const Accepted& c : cases)
        EXPECT_EQ(Unit1::StrToInt(QString::fromUtf16(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
}

TEST(StrToInt, RefusesEverythingElseWithTheConversionMessage) {
    const char16_t* refused[] = {
        u"",    u" ",   u"1 ",         u"- 1",         u"+",         u"-",         u"$",
        u"0x",  u"x",   u"1.0",        u"1e3",         u"abc",       u"$G",        u"0x1g",
        u"--1", u"+-1", u"2147483648", u"-2147483649", u"$80000000", u"$FFFFFFFF", u"99999999999999999999",
        u"\t1", u"١",   u"1\n",        u"0b1",         u"$-1",       u"١٢",
    };
    for (const char16_t* text : refused) {
        const QString q = QString::fromUtf16(text);
        try {
            Unit1::StrToInt(q);
            ADD_FAILURE() << "accepted '" << q.toStdString() << "'";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "'" + q.toStdString() + "' is not a valid integer value");
        }
    }
}

}  // namespace
