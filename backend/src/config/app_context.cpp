/*
 * Joins the constant configuration and permissions with the asset provider the caller hands over.
 */
#include "config/app_context.h"

namespace vantrel {

AppContext build_app_context(assets::AssetProvider assets)
{
    AppConfig config = build_configuration();
    return AppContext { std::move(config), std::move(assets), build_permission_authority() };
}

}
