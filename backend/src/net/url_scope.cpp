/*
 * Accepts a URL by its opening characters alone and returns an error naming the URL otherwise.
 * Nothing after "//" is parsed, so a host or port is not judged here.
 */
#include "net/url_scope.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace vantrel::net {

namespace {

// Schemes are case-insensitive, so "HTTPS://host" is the same address as "https://host".
bool starts_with_scheme(std::string_view url, std::string_view prefix)
{
    // The length test has to come first because std::equal reads as many characters from `url` as
    // the prefix has. Only the given character is lowered, so prefixes must be written in lower
    // case.
    return url.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), url.begin(), [](char expected, char given) {
               return expected == std::tolower(static_cast<unsigned char>(given));
           });
}

}

Result<Unit> check_http_scope(std::string_view url)
{
    static constexpr std::array<std::string_view, 2> allowed { "https://", "http://" };
    for (auto prefix : allowed) {
        if (starts_with_scheme(url, prefix))
            return Unit {};
    }
    return fail("url not allowed on the configured scope: " + std::string(url));
}

}
