#pragma once

#include "base/result.h"

#include <string>
#include <string_view>

namespace vantrel {

// 0-15 for a hex digit of either case, -1 for anything else.
int hex_digit_value(char c);

// Lower-case digits.
std::string hex_encode(std::string_view bytes);

// Digits in either case. Fails with "Odd number of digits" or
// "Invalid character 'c' at position n".
Result<std::string> hex_decode(std::string_view text);

}
