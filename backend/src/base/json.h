#pragma once

#include <nlohmann/json.hpp>

namespace vantrel {
using Json = nlohmann::json;

// The deepest nesting of arrays and objects that any JSON we read may have. Copying and
// writing a value recurse once per level, and the pretty form grows with the square of it.
inline constexpr int max_json_nesting = 127;
}
