#pragma once

#include "config/ai_providers.h"
#include "ipc/dispatcher.h"

namespace vantrel::commands {

// `ai_provider_config`: {apiBases: {<provider id>: <API base>}, openrouterReferer}, the
// build's provider addresses, which the page builds its requests from.
void register_ai_provider_commands(ipc::Dispatcher&, AiProviderConfig config);

}
