#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vantrel::assets {

// The content-security-policy source expression that allows exactly this script:
// "'sha256-" + base64 of the SHA-256 of its plain bytes + "'".
std::string csp_script_digest(std::span<std::uint8_t const> plain_script);

}
