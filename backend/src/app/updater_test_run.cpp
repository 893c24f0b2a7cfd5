/*
 * Defines a run() whose context builder replaces updater settings, and nothing else, from the
 * environment before passing the context to run_with. The updater is created from that context
 * later, so it starts with the replaced values; unset variables change nothing.
 */
#include "app/run.h"

#include <cstdlib>
#include <string_view>

namespace vantrel {

namespace {

// The executable for end-to-end tests of updating (never shipped): the updater's endpoints,
// public key and trusted certificates may come from the environment.
void take_updater_settings_from_environment(Json& updater)
{
    if (char const* endpoints = std::getenv("VANTREL_UPDATER_ENDPOINTS")) {
        Json list = Json::array();
        std::string_view rest(endpoints);
        while (!rest.empty()) {
            // Without a further comma, substr takes all that is left and rest becomes empty, which
            // ends the loop.
            auto comma = rest.find(',');
            if (auto item = rest.substr(0, comma); !item.empty())
                list.push_back(std::string(item));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        // Replaces the whole list rather than adding to it, so the built-in endpoints are no
        // longer used.
        updater["endpoints"] = std::move(list);
    }
    if (char const* key = std::getenv("VANTREL_UPDATER_PUBKEY"))
        updater["pubkey"] = key;
    if (char const* ca_file = std::getenv("VANTREL_UPDATER_CA_FILE"))
        updater["caFile"] = ca_file;
}

}

int run()
{
    auto builder = [](assets::AssetProvider provider) {
        auto context = build_app_context(std::move(provider));
        take_updater_settings_from_environment(context.config.updater);
        return context;
    };
    return run_with(builder, assets::embedded_asset_tables());
}

}
