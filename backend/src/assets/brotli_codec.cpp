/*
 * Compresses in one call into a worst-case buffer, and decompresses in a loop with a growing one,
 * since a raw stream does not tell its plain size up front. Corrupt data gives an empty result,
 * while a failing encoder or decoder set-up throws.
 */
#include "assets/brotli_codec.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace vantrel::assets {

std::vector<std::uint8_t> brotli_compress(std::span<std::uint8_t const> plain, int quality)
{
    std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(plain.size()));
    std::size_t compressed_size = compressed.size();
    // The size bound is 0 when it would overflow, so an empty buffer means the input is too large.
    if (compressed.empty()
        || !BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(), plain.data(),
            &compressed_size, compressed.data()))
        throw std::runtime_error("brotli compression failed");
    compressed.resize(compressed_size);
    return compressed;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<std::uint8_t const> compressed)
{
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder)
        throw std::bad_alloc();

    constexpr std::size_t smallest_growth = 4096;
    std::vector<std::uint8_t> plain;
    plain.reserve(compressed.size());
    plain.resize(compressed.size());
    std::size_t produced = 0;
    std::size_t available_in = compressed.size();
    std::uint8_t const* next_in = compressed.data();

    while (true) {
        // Recomputed each round, because growing the buffer may move it.
        std::size_t available_out = plain.size() - produced;
        std::uint8_t* next_out = plain.data() + produced;
        BrotliDecoderResult const result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        produced = plain.size() - available_out;
        switch (result) {
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            // Doubling keeps the number of rounds low: a 100-byte buffer grows to 4096, then 8192.
            // Bytes already produced are kept.
            plain.resize(std::max(plain.size() * 2, smallest_growth));
            continue;
        case BROTLI_DECODER_RESULT_SUCCESS:
            if (available_in != 0)
                return std::nullopt;
            plain.resize(produced);
            return plain;
        // The whole input was given at the start, so a decoder asking for more has met a truncated
        // or empty stream.
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

}
