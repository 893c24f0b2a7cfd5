#pragma once

#include "config/app_context.h"

#include <functional>

namespace vantrel {

using ContextBuilder = std::function<AppContext(assets::AssetProvider)>;

// Assembles the application and runs its event loop; returns only when the application quits.
int run();

// `run` with the context builder and asset tables given, so start-up failures can be tested.
int run_with(ContextBuilder builder, assets::AssetTables const& tables);

}
