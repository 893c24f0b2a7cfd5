#pragma once

#include <string_view>

namespace vantrel::assets {

// The Content-Type to serve an asset with, chosen by the extension of its key.
std::string_view content_type_for(std::string_view key);

}
