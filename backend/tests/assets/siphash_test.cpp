/*
 * Compares both 64-bit halves of siphash13_128 with fixed expected values, first over inputs of
 * chosen lengths under one key, then over asset keys under varying ones.
 */
#include "assets/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vantrel::assets::siphash13_128;

// Byte i has the value i, so a length of 3 gives 00 01 02 and a swapped or skipped byte changes
// the hash.
std::string counting_bytes(std::size_t length)
{
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

// Values from siphash13_vectors.py, an independent implementation checked against published
// SipHash-2-4 results and CPython's SipHash-1-3. The lengths cover an empty and partial last
// word, exact words and several blocks.
TEST(SipHash13, MatchesIndependentVectorsForTheReferenceKey)
{
    struct Case {
        std::size_t length;
        std::uint64_t h1;
        std::uint64_t h2;
    };
    // In 8-byte words, 7 is a partial word, 8 exactly one, 9 one word and a byte, and 63 seven
    // words and seven bytes.
    Case const cases[] = {
        { 0, 0xbea58827b2bc7ee7, 0x013030dd6adb62fd },
        { 1, 0xa8edd36004376ffc, 0x63f02f2bcc73055e },
        { 7, 0xc3e0aaf223b98410, 0x77ab4808c82e2fa6 },
        { 8, 0xb4dae3d5e1fe12aa, 0x99c7f935ab164f72 },
        { 9, 0x9439f32c04b8dd81, 0x427c1394000e72f4 },
        { 15, 0x6c52bdb205557ec1, 0x09017e1eeccd2129 },
        { 16, 0xeb8e511557d9a8d0, 0x93179e3df8b013b5 },
        { 63, 0x6f42fe4ee300584c, 0xad6052a70a6b9f07 },
    };
    // Key bytes 00..0f, read as two little-endian words.
    std::uint64_t const k0 = 0x0706050403020100;
    std::uint64_t const k1 = 0x0f0e0d0c0b0a0908;
    for (Case const& c : cases) {
        // The input starts with a zero byte, so it must travel with its length; as a C string it
        // would end at once.
        auto const hash = siphash13_128(k0, k1, counting_bytes(c.length));
        EXPECT_EQ(hash.h1, c.h1) << c.length << " bytes";
        EXPECT_EQ(hash.h2, c.h2) << c.length << " bytes";
    }
}

TEST(SipHash13, MatchesIndependentVectorsForAssetKeys)
{
    struct Case {
        std::uint64_t k1;
        std::string_view text;
        std::uint64_t h1;
        std::uint64_t h2;
    };
    // "/index.html" is 11 bytes, one word and three over; the stylesheet key is 26, three words
    // and two over.
    Case const cases[] = {
        { 0, "", 0x2134935d61d9b40d, 0xb91c5ed031fb3303 },
        { 0x0123456789abcdef, "/index.html", 0x1f0beca239ce646f, 0x50d1a7d8ddc964b6 },
        { 0xfedcba9876543210, "/assets/index-D5BKtSLa.css", 0x3f5f321d4f70e66c, 0x634cc49c3cb725e5 },
    };
    for (Case const& c : cases) {
        auto const hash = siphash13_128(0, c.k1, c.text);
        EXPECT_EQ(hash.h1, c.h1) << c.text;
        EXPECT_EQ(hash.h2, c.h2) << c.text;
    }
}

}
