#pragma once

#include "config/configuration.h"
#include "config/permissions.h"
#include "assets/asset_provider.h"

namespace vantrel {

// Everything the GUI needs to open the window, serve the page and check its calls.
struct AppContext {
    AppConfig config;
    assets::AssetProvider assets;
    PermissionAuthority permissions;
};

// From constants only: no file, no environment.
AppContext build_app_context(assets::AssetProvider assets);

}
