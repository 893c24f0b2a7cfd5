/*
 * Fills the provider table from constants; a base ending in "/" would double the slash before
 * "/chat/completions".
 */
#include "config/ai_providers.h"

namespace vantrel {

AiProviderConfig build_ai_provider_config()
{
    return AiProviderConfig {
        {
            { "anthropic", "https://api.anthropic.com/v1" },
            { "openai", "https://api.openai.com/v1" },
            { "openrouter", "https://openrouter.ai/api/v1" },
        },
        "https://vantrel.app",
    };
}

}
