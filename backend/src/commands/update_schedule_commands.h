#pragma once

#include "base/json.h"
#include "ipc/dispatcher.h"

namespace vantrel::commands {

// How often the page checks for a newer version while the app runs.
inline constexpr long kUpdateCheckIntervalSeconds = 6 * 60 * 60;

// `util_update_check_interval` -> the seconds between checks: the configuration's updater
// object {"checkIntervalSeconds"} when it holds a positive whole number, else six hours.
void register_update_schedule_commands(ipc::Dispatcher&, Json const& updater_config);

}
