#pragma once

#include "base/result.h"

#include <filesystem>
#include <optional>

namespace vantrel::store {

// The user's home folder from HOME; an unset or empty HOME means there is none.
std::optional<std::filesystem::path> home_dir();

// The application data folder, $XDG_DATA_HOME/com.vantrel.app (default
// ~/.local/share/com.vantrel.app). Every file of the application lives here. It fails when
// neither a data home nor a home folder is known: nothing is ever kept in the working folder.
Result<std::filesystem::path> app_data_dir();

// The application data folder, created with every missing parent. Fails with
// "app_data_dir: <reason>" or "create app data dir: <system text>".
Result<std::filesystem::path> ensure_app_data_dir();

}
