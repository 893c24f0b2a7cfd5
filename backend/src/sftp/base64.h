#pragma once

// Standard base64 (RFC 4648 alphabet, "=" padding, one line), decoded strictly: the padding
// must be present and canonical, nothing outside the alphabet (no white space) is taken, and
// the unused bits of the last character must be zero.

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::sftp {

std::string base64_encode(std::string_view bytes);

// Nothing for text that is not canonical base64.
std::optional<std::string> base64_decode_strict(std::string_view text);

}
