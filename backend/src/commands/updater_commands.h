#pragma once

// The updater module ("plugin:updater|<command>") and its JSON replies:
//   check {}                      -> null (no newer version) or
//                                    {rid, version, currentVersion, date, body}
//   download_and_install {rid, onEvent: channel}
//                                 -> null once downloaded, verified and installed; on the channel
//                                    {event: "Started", data: {contentLength}},
//                                    {event: "Progress", data: {chunkLength}}, {event: "Finished"}
// A failure rejects the call with its text; a call while one of its kind is under way shares
// that one's outcome.

#include "base/result.h"
#include "ipc/channel.h"
#include "base/json.h"
#include "updater/updater.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace vantrel::commands {

// The settings of the configuration's updater object {"endpoints", "pubkey", "caFile"?}.
updater::UpdaterSettings updater_settings(Json const& updater_config, SemanticVersion current_version, std::filesystem::path executable);

class UpdaterCommands {
public:
    explicit UpdaterCommands(updater::UpdaterSettings settings);

    // By value: the task may run after the caller's arguments are gone.
    asio::awaitable<Result<Json>> handle(std::string command, Json arguments, std::shared_ptr<ipc::PageLink> page);
    // At shutdown, before the pools are joined: a download under way ends and removes its file.
    void quit() { m_updater.quit(); }

private:
    asio::awaitable<Result<Json>> check();
    asio::awaitable<Result<Json>> download_and_install(std::uint32_t rid, std::shared_ptr<ipc::Channel> channel);

    updater::Updater m_updater;
};

}
