#include "base/hex.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(Hex, EncodesLowerCaseAndDecodesEitherCase)
{
    std::string const bytes("\x00\x7f\x80\xff\x0a", 5);
    EXPECT_EQ(hex_encode(bytes), "007f80ff0a");
    auto decoded = hex_decode("007F80fF0A");
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value(), bytes);
    EXPECT_EQ(hex_decode("").value(), "");
}

TEST(Hex, RefusesWhatIsNotHex)
{
    struct Case {
        char const* text;
        char const* error;
    };
    Case const cases[] = {
        { "abc", "Odd number of digits" },
        { "0g", "Invalid character 'g' at position 1" },
        { "12 4", "Invalid character ' ' at position 2" },
    };
    for (auto const& c : cases) {
        auto decoded = hex_decode(c.text);
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error(), c.error) << c.text;
    }
}

TEST(Hex, DigitValues)
{
    EXPECT_EQ(hex_digit_value('0'), 0);
    EXPECT_EQ(hex_digit_value('9'), 9);
    EXPECT_EQ(hex_digit_value('a'), 10);
    EXPECT_EQ(hex_digit_value('F'), 15);
    for (char c : { 'g', 'G', '/', ':', '@', '`', '\0' })
        EXPECT_EQ(hex_digit_value(c), -1) << int(c);
}

}
}
