/*
 * Decides which parsed addresses may open in the browser or load inside a page, and turns a
 * refused or unparsable input into an error that quotes it.
 */
#include "net/browser_address.h"

namespace vantrel::net {

bool may_open_in_browser(WebUrl const& url)
{
    if (url.scheme == "http" || url.scheme == "https")
        return true;
    return url.href() == "about:blank";
}

bool may_load_in_page(WebUrl const& url)
{
    // about:srcdoc is accepted only here, so `parse_browser_address` still refuses it.
    return may_open_in_browser(url) || url.href() == "about:srcdoc";
}

Result<WebUrl> parse_browser_address(std::string_view input)
{
    auto url = parse_web_url(input);
    auto const refusal = [&](std::string const& reason) { return fail("invalid url '" + std::string(input) + "': " + reason); };
    if (!url)
        return refusal(url.error());
    if (!may_open_in_browser(url.value()))
        return refusal("only http, https and about:blank addresses open in the browser");
    return url;
}

}
