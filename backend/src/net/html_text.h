#pragma once

// The readable text of an HTML page, for a reader that wants words, not markup: what a browser
// would show, with scripts, styles and comments left out, entities decoded, blocks on lines of
// their own and runs of blanks collapsed (kept as they are inside <pre>).

#include <string>
#include <string_view>

namespace vantrel::net {

// `html` is UTF-8.
std::string html_to_text(std::string_view html);

}
