#pragma once

// The addresses the page may reach through the http commands: every "http" and "https" URL
// (the allowed patterns "https://**" and "http://**"), nothing else.

#include "base/result.h"

#include <string_view>

namespace vantrel::net {

Result<Unit> check_http_scope(std::string_view url);

}
