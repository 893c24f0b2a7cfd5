#pragma once

#include "assets/asset_provider.h"

#include <webkit2/webkit2.h>

namespace vantrel::gui {

// Serves "vantrel://localhost/..." from the embedded assets to the main view only. Responses
// carry no Access-Control-Allow-Origin header, so no other page can read them. The plugin frame
// page is served with its own content-security policy, which sandboxes it.
void register_asset_scheme(WebKitWebContext* context, WebKitWebView* main_view, assets::AssetProvider const& provider);

}
