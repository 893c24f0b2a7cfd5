#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel::assets {

// The two 64-bit halves of a 128-bit SipHash, in output order.
struct SipHash128 {
    std::uint64_t h1;
    std::uint64_t h2;
};

// SipHash-1-3 with 128-bit output over the bytes of data, keyed by (k0, k1).
SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view data);

}
