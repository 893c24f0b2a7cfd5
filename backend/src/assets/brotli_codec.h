#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel::assets {

// A raw brotli stream of plain (no container, no length prefix).
std::vector<std::uint8_t> brotli_compress(std::span<std::uint8_t const> plain, int quality);

// The plain bytes of a raw brotli stream; nothing when the stream is corrupt, truncated or
// followed by stray bytes. The buffer starts with the compressed length as its capacity.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<std::uint8_t const> compressed);

}
