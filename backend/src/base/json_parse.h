#pragma once

// JSON text from outside read with a bound on its nesting: copying, comparing and writing a
// value recurse once per level, so a deep enough value overflows the stack of whoever handles
// it next (and the pretty form grows with the square of the depth).

#include "base/result.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

// The deepest nesting of arrays and objects that any JSON we read may have.
inline constexpr int max_json_nesting = 127;

// A key given twice in one object, and the top-level key whose value holds it (the key itself
// when the object is the top one).
struct DuplicateKey {
    std::string top_key;
    std::string key;
};

// Called for every duplicate key met; the value keeps the last one given.
using DuplicateKeySink = std::function<void(DuplicateKey const&)>;

// Parses text nested at most max_json_nesting levels deep. The failure text is "nested deeper
// than 127 levels" or the parser's own description; an empty sink lets duplicates pass.
Result<nlohmann::json> parse_bounded_json(std::string_view text, DuplicateKeySink const& on_duplicate = {});

}
