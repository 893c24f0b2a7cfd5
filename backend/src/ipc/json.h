#pragma once

#include <nlohmann/json.hpp>

namespace vantrel {
using Json = nlohmann::json;
}
