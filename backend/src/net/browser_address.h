#pragma once

// The addresses a page of the integrated browser may show. Addresses also come from
// collaboration peers, so nothing but the web itself opens there: no script, file, data or
// application address.

#include "base/result.h"
#include "net/web_url.h"

#include <string_view>

namespace vantrel::net {

bool may_open_in_browser(WebUrl const& url);

// What a page there, or one of its frames, may load: the addresses above and the frames'
// inline documents (srcdoc), which hold only the page's own markup.
bool may_load_in_page(WebUrl const& url);

// The parsed address, or "invalid url '<input>': <reason>".
Result<WebUrl> parse_browser_address(std::string_view input);

}
