#include "base/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace vantrel {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    std::pair<char const*, char const*> const cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
        { "\xff\xfe\xfd", "//79" },
    };
    for (auto const& [bytes, text] : cases) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_EQ(base64_decode(text), std::optional<std::string>(bytes)) << text;
        EXPECT_EQ(base64_decoded_length(text), std::string_view(bytes).size()) << text;
    }
}

TEST(Base64, RoundTripsEveryLengthAndEveryByte)
{
    std::mt19937 random(7);
    for (std::size_t length = 0; length < 1000; ++length) {
        std::string bytes(length, '\0');
        for (auto& byte : bytes)
            byte = static_cast<char>(random());
        EXPECT_EQ(base64_decode(base64_encode(bytes)), std::optional<std::string>(bytes)) << length;
    }
}

TEST(Base64, RefusesWhatIsNotCanonical)
{
    char const* const cases[] = {
        "Zg", "Zg=", "Zm9vY", // lengths that are not whole groups
        "Zh==", "Zm9=", // padding bits that are not zero
        "====", "A===", "Zm=v", "=Zm8", "A=B=", "Zm8=Zm8=", // padding out of place
        "Zm9v\n", "Zm9-", "Zm9_", "Zm 9v", // characters outside the alphabet
    };
    for (auto const* text : cases)
        EXPECT_EQ(base64_decode(text), std::nullopt) << text;
}

}
}
