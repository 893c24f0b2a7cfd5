#pragma once

// The data key: scrypt of the account password under the service's salt. The service never
// sees it; it only ever receives the blob encrypted with it.

#include "base/result.h"

#include <string>
#include <string_view>

namespace vantrel::account {

// scrypt (N = 16384, r = 8, p = 1) to 32 bytes, as 64 lower-case hexadecimal characters. Fails
// when the salt is not hexadecimal.
Result<std::string> derive_key_hex(std::string_view password, std::string_view salt_hex);

// 16 random bytes as 32 lower-case hexadecimal characters; fails only when the system's random
// source does.
Result<std::string> random_salt_hex();

}
