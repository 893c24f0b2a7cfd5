#include "base/base64.h"

#include <array>
#include <cstdint>

namespace vantrel {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_values()
{
    std::array<std::int8_t, 256> values {};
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
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    auto byte = [&bytes](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    char* next = out.data();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, next += 4) {
        std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        next[0] = alphabet[group >> 18 & 63];
        next[1] = alphabet[group >> 12 & 63];
        next[2] = alphabet[group >> 6 & 63];
        next[3] = alphabet[group & 63];
    }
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
    std::size_t const padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    std::string out(text.size() / 4 * 3 - padding, '\0');
    auto value = [&text](std::size_t i) { return static_cast<std::int32_t>(values[static_cast<unsigned char>(text[i])]); };
    char* next = out.data();
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool const last = i + 4 == text.size();
        std::size_t const used = last ? 4 - padding : 4;
        std::int32_t group = 0;
        for (std::size_t j = 0; j < used; ++j) {
            auto const digit = value(i + j);
            if (digit < 0)
                return std::nullopt;
            group |= digit << (18 - 6 * j);
        }
        // Bits that the padding leaves unused must be zero, or two texts would mean one value.
        if ((padding == 2 && last && (group & 0xFFFF) != 0) || (padding == 1 && last && (group & 0xFF) != 0))
            return std::nullopt;
        *next++ = static_cast<char>(group >> 16 & 0xFF);
        if (used > 2)
            *next++ = static_cast<char>(group >> 8 & 0xFF);
        if (used > 3)
            *next++ = static_cast<char>(group & 0xFF);
    }
    return out;
}

std::size_t base64_decoded_length(std::string_view text)
{
    auto const padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    auto const groups = text.size() / 4 * 3;
    return groups < static_cast<std::size_t>(padding) ? 0 : groups - padding;
}

}
