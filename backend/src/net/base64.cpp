/*
 * Turns bytes into padded base64 and back, three bytes to four characters at a time. Decoding uses
 * a reverse table computed from the encoding alphabet at compile time, so the two directions
 * cannot disagree.
 */
#include "net/base64.h"

#include <array>
#include <cstdint>

namespace vantrel::net {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_reverse_table()
{
    std::array<std::int8_t, 256> table {};
    // -1 marks every character outside the alphabet, "=" included.
    table.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto reverse_table = make_reverse_table();

}

std::string base64_encode(std::string_view bytes)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts keep bytes above 0x7f from being sign-extended over their neighbours. "Man"
        // gives 0x4d616e, split into 19, 22, 5 and 46: "TWFu".
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8
            | static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        out += alphabet[group >> 6 & 63];
        out += alphabet[group & 63];
    }
    std::size_t const rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero bits: "M" alone becomes "TQ==".
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        out += rest == 2 ? alphabet[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view text)
{
    // Empty text passes and decodes to an empty string, not to nothing.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool const last = i + 4 == text.size();
        // Padding is recognised only at the end of the last group; an "=" anywhere else meets -1
        // in the table and fails the whole text.
        std::size_t padding = 0;
        if (last && text[i + 3] == '=')
            padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4 - padding; ++j) {
            auto const value = reverse_table[static_cast<unsigned char>(text[i + j])];
            if (value < 0)
                return std::nullopt;
            // The first character fills bits 18 to 23, the fourth bits 0 to 5.
            group |= static_cast<std::uint32_t>(value) << (18 - 6 * j);
        }
        out += static_cast<char>(group >> 16 & 0xff);
        if (padding < 2)
            out += static_cast<char>(group >> 8 & 0xff);
        if (padding < 1)
            out += static_cast<char>(group & 0xff);
    }
    return out;
}

}
