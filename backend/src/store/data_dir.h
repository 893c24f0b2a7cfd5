#pragma once

#include "base/result.h"

#include <filesystem>
#include <optional>

namespace vantrel::store {

// The user's home folder: HOME when it is an absolute path, else the home directory of the
// user's entry in the password database; none when neither gives an absolute path, so that
// nothing is ever kept in or read from the working folder.
std::optional<std::filesystem::path> home_dir();

// The application data folder, $XDG_DATA_HOME/com.vantrel.app (default
// ~/.local/share/com.vantrel.app). Every file of the application lives here. It fails with
// "unknown path" when neither a data home nor a home folder is known.
Result<std::filesystem::path> app_data_dir();

// The application's log folder, $XDG_STATE_HOME/com.vantrel.app/logs (default
// ~/.local/state/com.vantrel.app/logs); fails with "unknown path" as the data folder does.
Result<std::filesystem::path> app_log_dir();

// The application data folder, created with every missing parent. Fails with
// "app_data_dir: <reason>" or "create app data dir: <system text>".
Result<std::filesystem::path> ensure_app_data_dir();

}
