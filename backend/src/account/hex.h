#pragma once

#include "base/result.h"

#include <string>
#include <string_view>

namespace vantrel::account {

// Lower-case digits.
std::string hex_encode(std::string_view bytes);

// Digits in either case. Fails with "Odd number of digits" or
// "Invalid character 'c' at position n".
Result<std::string> hex_decode(std::string_view text);

}
