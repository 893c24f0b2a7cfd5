/*
 * Picks a content type from the extension of an asset key, ignoring case, with a generic binary
 * type for anything unknown. The returned views refer to string literals, so they stay valid for
 * the whole run.
 */
#include "assets/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace vantrel::assets {

namespace {

struct ExtensionType {
    std::string_view extension;
    std::string_view content_type;
};

// Extensions must be lower case, as the lookup lowers the key's extension first. The array size
// must match the rows: a spare, empty entry would match a name ending in a dot.
constexpr std::array<ExtensionType, 18> known_types { {
    { "html", "text/html; charset=utf-8" },
    { "js", "text/javascript; charset=utf-8" },
    { "mjs", "text/javascript; charset=utf-8" },
    { "css", "text/css; charset=utf-8" },
    { "json", "application/json; charset=utf-8" },
    { "map", "application/json; charset=utf-8" },
    { "svg", "image/svg+xml; charset=utf-8" },
    { "txt", "text/plain; charset=utf-8" },
    { "png", "image/png" },
    { "jpg", "image/jpeg" },
    { "gif", "image/gif" },
    { "webp", "image/webp" },
    { "ico", "image/x-icon" },
    { "woff", "font/woff" },
    { "woff2", "font/woff2" },
    { "ttf", "font/ttf" },
    { "otf", "font/otf" },
    { "wasm", "application/wasm" },
} };

constexpr std::string_view default_type = "application/octet-stream";

}

std::string_view content_type_for(std::string_view key)
{
    // Cutting at the last slash keeps a dot in a folder name from counting: "/v1.2/readme" has no
    // extension. Without a slash, npos + 1 wraps to 0 and the whole key is used.
    std::string_view const file_name = key.substr(key.rfind('/') + 1);
    std::size_t const dot = file_name.rfind('.');
    if (dot == std::string_view::npos)
        return default_type;
    // Only the part after the last dot counts, so "app.min.JS" is looked up as "js".
    std::string extension(file_name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto const found = std::find_if(known_types.begin(), known_types.end(),
        [&](ExtensionType const& known) { return known.extension == extension; });
    return found == known_types.end() ? default_type : found->content_type;
}

}
