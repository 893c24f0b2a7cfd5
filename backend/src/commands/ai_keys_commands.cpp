/*
 * Reads and stores one provider's key at a time. Each read loads the whole map through
 * `ai_keys_load`, since nothing is cached here.
 */
#include "commands/ai_keys_commands.h"

#include "store/ai_key_map.h"

namespace vantrel::commands {

void register_ai_keys_commands(ipc::Dispatcher& dispatcher)
{
    dispatcher.add_sync("ai_keys_get", { ipc::param<std::string>("provider") }, [](ipc::CommandCall& call) -> Result<Json> {
        auto provider = call.args.get<std::string>("provider");
        auto keys = store::ai_keys_load();
        auto it = keys.find(provider);
        // A provider without a key is a normal answer, null, and not an error.
        if (it == keys.end())
            return Json(nullptr);
        return Json(it->second);
    });
    // A store that cannot be written rejects the call rather than losing the key silently.
    dispatcher.add_sync("ai_keys_set", { ipc::param<std::string>("provider"), ipc::param<std::string>("key") }, [](ipc::CommandCall& call) -> Result<Json> {
        auto provider = call.args.get<std::string>("provider");
        auto key = call.args.get<std::string>("key");
        // A failed write leaves the handler here, so the null below is sent only after the store
        // accepted the key.
        TRY_OK(store::ai_key_store(provider, std::move(key)));
        return Json(nullptr);
    });
}

}
