/*
 * Routes updater calls by command name to one Updater and turns its answers into JSON. A check
 * that finds an offer replies with its rid, which the page hands back to download_and_install;
 * that call stays open while its events travel on the channel. Bad arguments are thrown during
 * decoding and caught in handle, whereas failures of the updater arrive as results, so both reach
 * the caller as a failed Result.
 */
#include "commands/updater_commands.h"

#include "ipc/args.h"

#include <utility>

namespace vantrel::commands {

namespace {

Json offer_to_json(updater::UpdateOffer const& offer, SemanticVersion current_version)
{
    return Json {
        { "rid", offer.rid },
        { "version", offer.manifest.version.to_string() },
        { "currentVersion", current_version.to_string() },
        { "date", offer.manifest.pub_date },
        { "body", offer.manifest.notes },
    };
}

updater::InstallEvents channel_events(std::shared_ptr<ipc::Channel> const& channel)
{
    // The callbacks are given by position: start, piece, end. Each holds its own share of the
    // channel, so it stays alive as long as they do. An unknown length is sent as null, not left
    // out.
    return updater::InstallEvents {
        [channel](std::optional<std::uint64_t> length) {
            channel->send(Json { { "event", "Started" }, { "data", { { "contentLength", length ? Json(*length) : Json(nullptr) } } } });
        },
        [channel](std::size_t count) { channel->send(Json { { "event", "Progress" }, { "data", { { "chunkLength", count } } } }); },
        [channel] { channel->send(Json { { "event", "Finished" } }); },
    };
}

}

updater::UpdaterSettings updater_settings(Json const& updater_config, SemanticVersion current_version, std::filesystem::path executable)
{
    updater::UpdaterSettings settings;
    for (auto const& endpoint : updater_config.value("endpoints", Json::array()))
        settings.endpoints.push_back(endpoint.get<std::string>());
    settings.public_key = updater_config.value("pubkey", "");
    // Set only when present, so that the default HTTPS settings otherwise stay untouched.
    if (updater_config.contains("caFile"))
        settings.https.ca_file = updater_config["caFile"].get<std::string>();
    settings.current_version = current_version;
    settings.executable = std::move(executable);
    return settings;
}

UpdaterCommands::UpdaterCommands(updater::UpdaterSettings settings)
    : m_updater(std::move(settings))
{
}

asio::awaitable<Result<Json>> UpdaterCommands::handle(std::string command, Json arguments, std::shared_ptr<ipc::PageLink> page)
{
    try {
        // Awaiting inside the try, instead of handing the inner coroutine back, keeps its
        // exceptions within reach of the catch below.
        if (command == "check")
            co_return co_await check();
        if (command == "download_and_install") {
            // This module receives raw JSON, so it declares the parameters itself before Args can
            // decode the rid and the channel.
            auto const params = std::make_shared<ipc::Params const>(ipc::Params { ipc::param<std::uint32_t>("rid"), ipc::channel_param("onEvent") });
            ipc::Args args(command, std::move(arguments), std::move(page), params);
            auto rid = args.get<std::uint32_t>("rid");
            co_return co_await download_and_install(rid, args.channel("onEvent"));
        }
        co_return fail("Command plugin:updater|" + command + " not found");
    } catch (ipc::Args::ArgumentError const& error) {
        co_return fail(error.what());
    }
}

asio::awaitable<Result<Json>> UpdaterCommands::check()
{
    CO_TRY(auto offer, co_await m_updater.check());
    // No offer is a normal answer and becomes null; a failed check has already returned above.
    if (!offer)
        co_return Json(nullptr);
    co_return offer_to_json(*offer, m_updater.current_version());
}

asio::awaitable<Result<Json>> UpdaterCommands::download_and_install(std::uint32_t rid, std::shared_ptr<ipc::Channel> channel)
{
    auto events = channel_events(channel);
    CO_TRY_OK(co_await m_updater.download_and_install(rid, std::move(events)));
    co_return Json(nullptr);
}

}
