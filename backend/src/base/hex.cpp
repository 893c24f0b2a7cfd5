/*
 * Converts between bytes and hexadecimal text, high digit first. Decoding checks the characters
 * before the length, so a bad character is reported even when the digit count is odd.
 */
#include "base/hex.h"

namespace vantrel {

int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string hex_encode(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type keeps the shifted value within 0 to 15, a valid index.
    for (unsigned char byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0x0f]);
    }
    return out;
}

Result<std::string> hex_decode(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        if (hex_digit_value(text[i]) < 0)
            return fail("Invalid character '" + std::string(1, text[i]) + "' at position " + std::to_string(i));
    if (text.size() % 2 != 0)
        return fail("Odd number of digits");
    std::string out;
    out.reserve(text.size() / 2);
    // The checks above guarantee valid digits and a complete pair: "4f" gives 4 * 16 + 15 = 79.
    for (std::size_t i = 0; i < text.size(); i += 2)
        out.push_back(static_cast<char>(hex_digit_value(text[i]) * 16 + hex_digit_value(text[i + 1])));
    return out;
}

}
