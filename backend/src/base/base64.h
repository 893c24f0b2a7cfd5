#pragma once

// Standard base64 with padding: how bytes travel inside the page's JSON messages.

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

std::string base64_encode(std::string_view bytes);

// Strict: nothing for text that is not canonical padded base64 (wrong length, characters
// outside the alphabet, misplaced padding, or padding bits that are not zero).
std::optional<std::string> base64_decode(std::string_view text);

// The length that `text`, if it is valid, decodes to; known without decoding it.
std::size_t base64_decoded_length(std::string_view text);

}
