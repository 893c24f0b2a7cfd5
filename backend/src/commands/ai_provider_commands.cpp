/*
 * Builds the reply once at registration; the handler keeps its own copy and returns that for each
 * call.
 */
#include "commands/ai_provider_commands.h"

namespace vantrel::commands {

void register_ai_provider_commands(ipc::Dispatcher& dispatcher, AiProviderConfig config)
{
    Json const reply { { "apiBases", config.api_bases }, { "openrouterReferer", config.openrouter_referer } };
    dispatcher.add_sync("ai_provider_config", {}, [reply](ipc::CommandCall&) -> Result<Json> { return reply; });
}

}
