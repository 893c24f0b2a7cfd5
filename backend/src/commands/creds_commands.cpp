/*
 * Keeps credentials as compact JSON text in the secret store and parses that text again on
 * reading. The shape of the JSON is not checked here, so its fields are a matter for the page.
 */
#include "commands/creds_commands.h"

#include "store/json_text.h"
#include "store/secret_store.h"

namespace vantrel::commands {

void register_creds_commands(ipc::Dispatcher& dispatcher)
{
    dispatcher.add_sync("creds_get", { ipc::param<std::string>("id") }, [](ipc::CommandCall& call) -> Result<Json> {
        auto id = call.args.get<std::string>("id");
        auto stored = store::secret_get(store::app_service, id);
        // No stored value answers null, while a stored text that does not parse is a failure; the
        // page can tell the two apart.
        if (!stored)
            return Json(nullptr);
        auto parsed = store::read_json(*stored);
        if (!parsed)
            return fail("parse creds for " + id + ": " + parsed.error());
        return parsed;
    });
    // A store that cannot be written rejects the call, so the editor never believes a password
    // was kept when it was not.
    dispatcher.add_sync("creds_set", { ipc::param<std::string>("id"), ipc::param<Json>("cred") }, [](ipc::CommandCall& call) -> Result<Json> {
        auto id = call.args.get<std::string>("id");
        auto cred = call.args.get<Json>("cred");
        // Serialized before the store is touched, so a value that cannot become text leaves the
        // existing entry alone.
        auto text = store::write_json(cred, store::JsonStyle::Compact);
        if (!text)
            return fail("serialize creds for " + id + ": " + text.error());
        TRY_OK(store::secret_set(store::app_service, id, text.take()));
        return Json(nullptr);
    });
}

}
