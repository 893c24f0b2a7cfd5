/*
 * Registers a command whose answer is worked out once, at registration, so later configuration
 * changes do not reach it.
 */
#include "commands/update_schedule_commands.h"

namespace vantrel::commands {

void register_update_schedule_commands(ipc::Dispatcher& dispatcher, Json const& updater_config)
{
    long seconds = kUpdateCheckIntervalSeconds;
    // Values such as 0, -5 or 1.5 leave the default.
    if (auto it = updater_config.find("checkIntervalSeconds"); it != updater_config.end() && it->is_number_integer() && it->get<long>() > 0)
        seconds = it->get<long>();
    dispatcher.add_sync("util_update_check_interval", {}, [seconds](ipc::CommandCall&) -> Result<Json> {
        return Json(seconds);
    });
}

}
