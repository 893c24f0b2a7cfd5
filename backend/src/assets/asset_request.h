#pragma once

// How the shell answers a request of the page from the embedded assets.

#include "assets/asset_provider.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::assets {

struct ServedAsset {
    // The asset key that answered, after the fall-backs.
    std::string key;
    std::string_view content_type;
    std::vector<std::uint8_t> body;
};

// Answers the URI path of a request ("/", "/assets/index-D5BKtSLa.css", "/settings"): the named
// file, else path + ".html", else path + "/index.html", else the application page, so every
// route of the single-page UI gets the page. Nothing only when even the page cannot be served.
std::optional<ServedAsset> serve_asset_request(AssetProvider const& provider, std::string_view uri_path);

}
