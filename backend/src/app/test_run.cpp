/*
 * Defines a run() that wraps build_app_context in a builder which overwrites parts of the finished
 * configuration from environment variables. run_with calls that builder before it registers the
 * configured commands and creates the updater, so both get the overridden values. An unset
 * variable leaves its setting as built. Other sources define the same run(), so an executable can
 * link just one of them.
 */
#include "app/run.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace vantrel {

namespace {

// The executable for end-to-end tests (never shipped): what would otherwise reach the real
// update servers and AI providers, or stay off this machine, may be pointed at test servers
// through the environment.

void take_updater_settings_from_environment(Json& updater)
{
    if (char const* endpoints = std::getenv("VANTREL_UPDATER_ENDPOINTS")) {
        Json list = Json::array();
        std::string_view rest(endpoints);
        while (!rest.empty()) {
            // Empty items are dropped: "a,,b" yields "a", then an empty item that is skipped, then
            // "b". A variable that is set but empty replaces the endpoints with an empty list.
            auto comma = rest.find(',');
            if (auto item = rest.substr(0, comma); !item.empty())
                list.push_back(std::string(item));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        updater["endpoints"] = std::move(list);
    }
    if (char const* key = std::getenv("VANTREL_UPDATER_PUBKEY"))
        updater["pubkey"] = key;
    if (char const* ca_file = std::getenv("VANTREL_UPDATER_CA_FILE"))
        updater["caFile"] = ca_file;
    // Whole seconds; a test cannot wait the hours between checks.
    if (char const* interval = std::getenv("VANTREL_UPDATER_CHECK_INTERVAL_SECONDS")) {
        char* end = nullptr;
        long seconds = std::strtol(interval, &end, 10);
        // Accepts a positive number with nothing after it: "30" is taken, while "30s", "0", "-5"
        // and an empty value leave the configured interval.
        if (end != interval && *end == '\0' && seconds > 0)
            updater["checkIntervalSeconds"] = seconds;
    }
}

// VANTREL_AI_BASE_ANTHROPIC, VANTREL_AI_BASE_OPENAI, VANTREL_AI_BASE_OPENROUTER.
void take_provider_bases_from_environment(AiProviderConfig& providers)
{
    // Bound by reference, so the assignment changes the configuration itself. Only providers
    // already in the map can be redirected; the key "openai" reads VANTREL_AI_BASE_OPENAI.
    for (auto& [provider, base] : providers.api_bases) {
        std::string name = "VANTREL_AI_BASE_";
        for (char c : provider)
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (char const* value = std::getenv(name.c_str()))
            base = value;
    }
}

void take_fetch_loopback_from_environment(net::LoopbackAccess& loopback)
{
    // Nothing but the exact value "1" opens loopback; "true" or "0" leaves the setting as built.
    if (char const* allowed = std::getenv("VANTREL_FETCH_ALLOW_LOOPBACK"); allowed && std::string_view(allowed) == "1")
        loopback = net::LoopbackAccess::Allowed;
}

}

int run()
{
    auto builder = [](assets::AssetProvider provider) {
        auto context = build_app_context(std::move(provider));
        take_updater_settings_from_environment(context.config.updater);
        take_provider_bases_from_environment(context.config.ai_providers);
        take_fetch_loopback_from_environment(context.config.page_fetch_loopback);
        return context;
    };
    return run_with(builder, assets::embedded_asset_tables());
}

}
