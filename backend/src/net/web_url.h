#pragma once

// Absolute URLs as web browsers read them: the parsing rules of the WHATWG URL Standard without
// a base URL, its serialisation, and its failure phrases ("relative URL without a base", "empty
// host", "invalid port number", ...). Addresses of the integrated browser are checked and
// reported in this form, so that they read as the web view itself shows them.

#include "base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::net {

struct WebUrl {
    // Lower case, without the ":".
    std::string scheme;
    std::string username;
    std::string password;
    // Serialised host: a domain in ASCII, a dotted IPv4 address or a bracketed IPv6 address.
    std::optional<std::string> host;
    // Absent for the scheme's default port.
    std::optional<std::uint16_t> port;
    // Serialised path: "/a/b" for hierarchical URLs, the opaque text of "about:blank" or "mailto:x".
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    std::string href() const;
};

Result<WebUrl> parse_web_url(std::string_view input);

}
