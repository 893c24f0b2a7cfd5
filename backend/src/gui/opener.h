#pragma once

#include "config/permissions.h"
#include "base/result.h"

#include <string>

namespace vantrel::gui {

// Opens an address with the system's default handler. Only http, https, mailto and tel
// addresses that the opener's scope allows are opened; anything else is refused.
Result<Unit> open_url(std::string const& url, UrlScope const& scope);

// Shows a file's folder in the file manager.
Result<Unit> reveal_item_in_dir(std::string const& path);

}
