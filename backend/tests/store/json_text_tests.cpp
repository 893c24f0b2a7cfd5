/*
 * Checks the JSON reader and writer through tables of input and expected result. The reading tests
 * pass a text to read_json and compare either the exact fault message or the parsed value; the
 * writing tests render one value in both styles and compare the text byte for byte. Rows do not
 * depend on each other, but a failed ASSERT ends its test, so the rows after it go unchecked.
 */
#include "store/json_text.h"

#include <gtest/gtest.h>

namespace vantrel::store {
namespace {

// The text is a std::string so that a row can be built at run time, as the one with 128 brackets
// is. The message must match in full, position included.
struct ReadFault {
    std::string text;
    std::string message;
};

TEST(ReadJson, ReportsTheFaultWithLineAndColumn)
{
    // Columns count bytes from 1 and name the byte where reading stopped: in "[1,]" that is the
    // closing bracket, column 4. At the end of input the last byte read counts, and a line break
    // resets the column to 0. Some faults surface late: a bad hex digit is reported after all four
    // digits, invalid UTF-8 after the closing quote.
    ReadFault const cases[] = {
        { "", "EOF while parsing a value at line 1 column 0" },
        { "   ", "EOF while parsing a value at line 1 column 3" },
        { "[\n1,\n", "EOF while parsing a value at line 3 column 0" },
        { "x", "expected value at line 1 column 1" },
        { "[,1]", "expected value at line 1 column 2" },
        { "[1,]", "trailing comma at line 1 column 4" },
        { "[1 2]", "expected `,` or `]` at line 1 column 4" },
        { "[1", "EOF while parsing a list at line 1 column 2" },
        { "{\"a\" 1}", "expected `:` at line 1 column 6" },
        { "{1:2}", "key must be a string at line 1 column 2" },
        { "{\"a\":1,}", "trailing comma at line 1 column 8" },
        { "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8" },
        { "{\"a\"", "EOF while parsing an object at line 1 column 4" },
        { "[] x", "trailing characters at line 1 column 4" },
        { "tru", "EOF while parsing a value at line 1 column 3" },
        { "nul1", "expected ident at line 1 column 4" },
        { "01", "invalid number at line 1 column 2" },
        { "1.", "EOF while parsing a value at line 1 column 2" },
        { "1.x", "invalid number at line 1 column 3" },
        { "1e", "EOF while parsing a value at line 1 column 2" },
        { "1e+x", "invalid number at line 1 column 4" },
        { "-", "EOF while parsing a value at line 1 column 1" },
        { "-a", "invalid number at line 1 column 2" },
        { "1e400", "number out of range at line 1 column 5" },
        { "\"abc", "EOF while parsing a string at line 1 column 4" },
        { "\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3" },
        { "\"\\x\"", "invalid escape at line 1 column 3" },
        { "\"\\u12g4\"", "invalid escape at line 1 column 7" },
        { "\"\\u12", "EOF while parsing a string at line 1 column 5" },
        { "\"\\ud800\"", "unexpected end of hex escape at line 1 column 8" },
        { "\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13" },
        { "\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7" },
        { "\"\xff\"", "invalid unicode code point at line 1 column 3" },
        { std::string(128, '['), "recursion limit exceeded at line 1 column 128" },
    };
    for (auto const& fault : cases) {
        auto parsed = read_json(fault.text);
        ASSERT_FALSE(parsed.ok()) << fault.text;
        EXPECT_EQ(parsed.error(), fault.message) << fault.text;
    }
}

TEST(ReadJson, ReadsValuesAsWritten)
{
    struct Case {
        std::string text;
        Json expected;
    };
    // 18446744073709551615 is 2^64 - 1 and stays an exact integer; one more becomes floating
    // point. 1e-400 underflows to 0, although 1e400 is a fault. Of a repeated name the last value
    // wins.
    Case const cases[] = {
        { " {\"b\":1, \"a\":[true,null,false]}\n", Json { { "a", { true, nullptr, false } }, { "b", 1 } } },
        { "\"tab\\t\\u00e9\\ud83d\\ude00\\/\"", Json("tab\t\u00e9\U0001F600/") },
        { "-5", Json(-5) },
        { "18446744073709551615", Json(18446744073709551615ull) },
        { "18446744073709551616", Json(18446744073709551616.0) },
        { "2.5e-1", Json(0.25) },
        { "1e-400", Json(0.0) },
        { "{\"a\":1,\"a\":2}", Json { { "a", 2 } } },
    };
    for (auto const& entry : cases) {
        auto parsed = read_json(entry.text);
        ASSERT_TRUE(parsed.ok()) << entry.text << ": " << parsed.error();
        EXPECT_EQ(parsed.value(), entry.expected) << entry.text;
    }
    // 127 nested arrays are accepted while the fault table refuses the 128th bracket, which pins
    // the limit from both sides.
    EXPECT_TRUE(read_json(std::string(127, '[') + std::string(127, ']')).ok());
    // Json numbers of different kinds compare equal when their values do, so the table cannot show
    // which kind was stored.
    EXPECT_TRUE(read_json("-5").value().is_number_integer());
    EXPECT_TRUE(read_json("7").value().is_number_unsigned());
}

TEST(ReadJson, RefusesANameGivenTwiceOnlyWhenAsked)
{
    // The position is the closing quote of the repeated name, column 10 in the first text. In the
    // second, "b" occurs in two sibling objects, which is allowed; the fault is the second "c".
    ReadFault const cases[] = {
        { "{\"a\":1,\"a\":2}", "duplicate field `a` at line 1 column 10" },
        { "[{\"b\":{\"c\":1}},{\"b\":{\"c\":1,\n\"c\":2}}]", "duplicate field `c` at line 2 column 3" },
    };
    for (auto const& fault : cases) {
        auto refused = read_json(fault.text, DuplicateMembers::Refused);
        ASSERT_FALSE(refused.ok()) << fault.text;
        EXPECT_EQ(refused.error(), fault.message) << fault.text;
        EXPECT_TRUE(read_json(fault.text).ok()) << fault.text;
    }
    // Names count per object: "a" recurs here in a nested object and in two array elements without
    // being a duplicate.
    auto distinct = read_json("{\"a\":{\"a\":1},\"b\":[{\"a\":2},{\"a\":3}]}", DuplicateMembers::Refused);
    ASSERT_TRUE(distinct.ok()) << distinct.error();
    EXPECT_EQ(distinct.value()["b"][1]["a"], 3);
}

TEST(WriteJson, WritesSortedMembersInBothStyles)
{
    struct Case {
        Json value;
        std::string pretty;
        std::string compact;
    };
    // Names sort by their bytes: "Z" (0x5a), "a" (0x61), then the accented letter (first byte
    // 0xc3), which is written unescaped.
    Case const cases[] = {
        { Json::array(), "[]", "[]" },
        { Json::object(), "{}", "{}" },
        { Json::parse(R"([{"b":[],"a":{}}])"), "[\n  {\n    \"a\": {},\n    \"b\": []\n  }\n]", R"([{"a":{},"b":[]}])" },
        { Json("a\tb\x01\"\\\b\f\n\r\u00e9"), "\"a\\tb\\u0001\\\"\\\\\\b\\f\\n\\r\u00e9\"", "\"a\\tb\\u0001\\\"\\\\\\b\\f\\n\\r\u00e9\"" },
        { Json { { "Z", 1 }, { "a", 2 }, { "\u00e9", 3 } }, "{\n  \"Z\": 1,\n  \"a\": 2,\n  \"\u00e9\": 3\n}", "{\"Z\":1,\"a\":2,\"\u00e9\":3}" },
    };
    for (auto const& entry : cases) {
        EXPECT_EQ(write_json(entry.value, JsonStyle::Pretty).value(), entry.pretty);
        EXPECT_EQ(write_json(entry.value, JsonStyle::Compact).value(), entry.compact);
    }
}

TEST(WriteJson, RefusesTextThatIsNotUtf8)
{
    // A Json string accepts invalid bytes when it is built; the fault appears on writing, as an
    // error result and not as an exception.
    auto written = write_json(Json(std::string("\xff")), JsonStyle::Compact);
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("invalid UTF-8"), std::string::npos) << written.error();
}

}
}
