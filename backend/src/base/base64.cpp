/*
 * Converts between bytes and base64 through 24-bit groups: three bytes on one side, four 6-bit
 * digits on the other. Both directions loop over whole groups and handle the final, possibly
 * padded, group separately. The decoding table is computed from the encoding alphabet at compile
 * time, so the two cannot drift apart.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>

namespace vantrel {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_values()
{
    std::array<std::int8_t, 256> values {};
    // -1 marks characters outside the alphabet, '=' included, so misplaced padding fails as a bad
    // digit.
    values.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}

constexpr auto values = make_values();

}

// Both write into text sized once: appending a character at a time costs more than the coding
// itself for the 25 MiB that transfers carry.
std::string base64_encode(std::string_view bytes)
{
    // Rounds up to whole groups, so 4 bytes give 8 characters. Filling with '=' puts the padding
    // in place beforehand.
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    // Going through unsigned char keeps bytes from 0x80 up from sign-extending over the rest of
    // the group.
    auto byte = [&bytes](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    char* next = out.data();
    std::size_t i = 0;
    // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46 and gives "TWFu".
    for (; i + 3 <= bytes.size(); i += 3, next += 4) {
        std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        next[0] = alphabet[group >> 18 & 63];
        next[1] = alphabet[group >> 12 & 63];
        next[2] = alphabet[group >> 6 & 63];
        next[3] = alphabet[group & 63];
    }
    // One leftover byte gives two digits and two leave three; "M" becomes "TQ==".
    std::size_t const rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
        next[0] = alphabet[group >> 18 & 63];
        next[1] = alphabet[group >> 12 & 63];
        if (rest == 2)
            next[2] = alphabet[group >> 6 & 63];
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    if (text.empty())
        return std::string();
    std::size_t const padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    // Eight characters ending in "==" decode to 8 / 4 * 3 - 2 = 4 bytes.
    std::string out(text.size() / 4 * 3 - padding, '\0');
    auto value = [&text](std::size_t i) { return static_cast<std::int32_t>(values[static_cast<unsigned char>(text[i])]); };
    char* next = out.data();
    // Cannot wrap: the text is non-empty and a multiple of 4 here. The last group is left out
    // because it may hold padding.
    std::size_t const last = text.size() - 4;
    for (std::size_t i = 0; i < last; i += 4, next += 3) {
        auto const a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
        // Valid digits are 0 to 63, so the combined value is negative exactly when at least one is
        // -1.
        if ((a | b | c | d) < 0)
            return std::nullopt;
        auto const group = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
        next[0] = static_cast<char>(group >> 16 & 0xFF);
        next[1] = static_cast<char>(group >> 8 & 0xFF);
        next[2] = static_cast<char>(group & 0xFF);
    }
    std::uint32_t group = 0;
    // "TQ==" gives 0x4D0000 and passes the check below; "TR==" gives 0x4D1000, whose stray bit
    // gets it rejected.
    for (std::size_t j = 0; j < 4 - padding; ++j) {
        auto const digit = value(last + j);
        if (digit < 0)
            return std::nullopt;
        group |= static_cast<std::uint32_t>(digit) << (18 - 6 * j);
    }
    // Bits that the padding leaves unused must be zero, or two texts would mean one value.
    if ((padding == 2 && (group & 0xFFFF) != 0) || (padding == 1 && (group & 0xFF) != 0))
        return std::nullopt;
    next[0] = static_cast<char>(group >> 16 & 0xFF);
    if (padding < 2)
        next[1] = static_cast<char>(group >> 8 & 0xFF);
    if (padding < 1)
        next[2] = static_cast<char>(group & 0xFF);
    return out;
}

std::size_t base64_decoded_length(std::string_view text)
{
    auto const padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    auto const groups = text.size() / 4 * 3;
    // The text may be invalid here: a lone "=" has no whole group but one padding character, and
    // the subtraction would wrap.
    return groups < static_cast<std::size_t>(padding) ? 0 : groups - padding;
}

}
