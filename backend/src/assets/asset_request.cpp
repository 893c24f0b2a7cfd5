/*
 * Maps a request path to an asset key by decoding it, trimming its slashes and trying a fixed list
 * of candidates.
 */
#include "assets/asset_request.h"

#include "assets/content_type.h"
#include "base/hex.h"

#include <array>

namespace vantrel::assets {

namespace {

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%41" becomes 4 * 16 + 1 = 65, "A". Decoded output
        // is not scanned again, so "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 && hex_digit_value(text[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

std::string request_path(std::string_view uri_path)
{
    std::string path = percent_decode(uri_path);
    // Decoding comes first, so an encoded slash at either end is trimmed too. At most one goes
    // from each end: "/settings/" becomes "settings".
    if (path.ends_with('/'))
        path.pop_back();
    if (path.starts_with('/'))
        path.erase(0, 1);
    return path.empty() ? std::string("index.html") : path;
}

}

std::optional<ServedAsset> serve_asset_request(AssetProvider const& provider, std::string_view uri_path)
{
    std::string const path = request_path(uri_path);
    std::array<std::string, 4> const candidates {
        "/" + path,
        "/" + path + ".html",
        "/" + path + "/index.html",
        std::string("/index.html"),
    };
    for (std::string const& key : candidates) {
        // A corrupt entry also yields nothing, so the next candidate is tried.
        if (auto body = provider.get(key))
            return ServedAsset { key, content_type_for(key), std::move(*body) };
    }
    return std::nullopt;
}

}
