#pragma once

// JSON text as the application's files hold it.

#include "base/result.h"
#include "base/json.h"

#include <string>
#include <string_view>

namespace vantrel::store {

// Parses exactly one JSON value; white space may surround it, nothing else may follow. A
// failure reads like "trailing comma at line 1 column 4": lines count from 1, the column is
// the number of bytes of that line up to and including the offending one (0 before the
// first). Strings must be valid UTF-8; nesting deeper than 127 levels is refused.
enum class DuplicateMembers {
    // The last of a name given twice in one object wins.
    LastWins,
    // A name given twice in one object is a fault ("duplicate field `a`").
    Refused,
};
Result<Json> read_json(std::string_view text, DuplicateMembers duplicates = DuplicateMembers::LastWins);

enum class JsonStyle {
    // No white space between tokens.
    Compact,
    // One element or member per line, two blanks per level, no final newline.
    Pretty,
};

// Object members come out in ascending byte order of their names; non-ASCII text is written
// as its UTF-8 bytes. Fails only for strings that are not valid UTF-8.
Result<std::string> write_json(Json const& value, JsonStyle style);

}
