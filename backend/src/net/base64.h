#pragma once

// Standard base64 with padding: how bytes travel inside the page's JSON messages.

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::net {

std::string base64_encode(std::string_view bytes);

// Nothing for text that is not padded base64.
std::optional<std::string> base64_decode(std::string_view text);

}
