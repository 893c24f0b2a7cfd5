#pragma once

// Where the assistant's provider requests go: compiled in and handed to the page, which cannot
// change them. The page sends a provider's key only to that provider's base.

#include <map>
#include <string>

namespace vantrel {

struct AiProviderConfig {
    // Provider id ("anthropic", "openai", "openrouter") to its API base, without a trailing "/";
    // requests go to the base followed by "/chat/completions".
    std::map<std::string, std::string> api_bases;
    // The product's web address, sent to OpenRouter as the requests' referer.
    std::string openrouter_referer;
};

AiProviderConfig build_ai_provider_config();

}
