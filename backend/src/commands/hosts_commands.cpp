/*
 * Passes the hosts between the page and their file as JSON, without checking its shape here.
 */
#include "commands/hosts_commands.h"

#include "store/hosts_file.h"

namespace vantrel::commands {

void register_hosts_commands(ipc::Dispatcher& dispatcher)
{
    dispatcher.add_sync("hosts_load", {}, [](ipc::CommandCall&) -> Result<Json> {
        return store::load_hosts();
    });
    dispatcher.add_sync("hosts_save", { ipc::param<Json>("hosts") }, [](ipc::CommandCall& call) -> Result<Json> {
        auto hosts = call.args.get<Json>("hosts");
        // A failed save leaves the handler here, so null tells the page that saving succeeded.
        TRY_OK(store::save_hosts(hosts));
        return Json(nullptr);
    });
}

}
