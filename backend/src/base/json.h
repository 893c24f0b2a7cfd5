#pragma once

#include "base/json_parse.h"

#include <nlohmann/json.hpp>

namespace vantrel {
using Json = nlohmann::json;
}
