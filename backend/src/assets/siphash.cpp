/*
 * Computes a keyed 128-bit hash of a byte string. The key is mixed into four state words, the data
 * is absorbed eight bytes at a time with one round each, and two finishing passes of three rounds
 * give the two halves. The state is local to each call.
 */
#include "assets/siphash.h"

#include <bit>

namespace vantrel::assets {

namespace {

struct SipState {
    std::uint64_t v0;
    std::uint64_t v1;
    std::uint64_t v2;
    std::uint64_t v3;

    void round()
    {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void compress(std::uint64_t word)
    {
        // The word enters v3 before the round and v0 after it; changing this order changes the
        // hashes.
        v3 ^= word;
        round();
        v0 ^= word;
    }

    std::uint64_t finish_half()
    {
        round();
        round();
        round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

// Shifting byte by byte gives the same word on any machine byte order and needs no alignment.
// count is at most 8; zero reads nothing and gives 0.
std::uint64_t load_le64(unsigned char const* bytes, std::size_t count)
{
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i)
        word |= std::uint64_t { bytes[i] } << (8 * i);
    return word;
}

}

SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view data)
{
    SipState state {
        k0 ^ 0x736f6d6570736575ULL,
        k1 ^ 0x646f72616e646f6dULL ^ 0xee,
        k0 ^ 0x6c7967656e657261ULL,
        k1 ^ 0x7465646279746573ULL,
    };
    auto const* bytes = reinterpret_cast<unsigned char const*>(data.data());
    std::size_t const full_words = data.size() / 8;
    for (std::size_t i = 0; i < full_words; ++i)
        state.compress(load_le64(bytes + 8 * i, 8));

    // The last word carries the remaining bytes and the length modulo 256 in its top byte.
    std::uint64_t const last = load_le64(bytes + 8 * full_words, data.size() % 8)
        | (std::uint64_t { data.size() & 0xff } << 56);
    // Absorbed even when no bytes remain: 16 bytes of data end with a word holding only the
    // length, 16 << 56.
    state.compress(last);

    state.v2 ^= 0xee;
    std::uint64_t const h1 = state.finish_half();
    // The second half continues from the state the first one left, so h1 must be finished first.
    state.v1 ^= 0xdd;
    std::uint64_t const h2 = state.finish_half();
    return { h1, h2 };
}

}
