#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// Bytes as UTF-8 text, each maximal invalid sequence replaced by one U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of a Unicode scalar value (not a surrogate, at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// How many bytes at the end of `bytes` begin a UTF-8 sequence that is still incomplete: a
// stream keeps them for its next chunk instead of replacing them.
std::size_t incomplete_utf8_tail(std::string_view bytes);

}
