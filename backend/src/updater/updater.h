#pragma once

// The application's own updater: finds a newer signed release at the configured endpoints,
// downloads it beside the installed executable, checks its minisign signature and version,
// and only then renames it over the executable. One check and one installation at a time: a
// request while one is under way shares its outcome.

#include "base/result.h"
#include "config/configuration.h"
#include "updater/https_fetch.h"
#include "updater/single_flight.h"
#include "updater/update_manifest.h"

#include <asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::updater {

struct UpdaterSettings {
    // Tried in order; the first that gives a valid manifest wins.
    std::vector<std::string> endpoints;
    // Base64 of the minisign public key file.
    std::string public_key;
    HttpsOptions https;
    SemanticVersion current_version;
    // What an installation replaces.
    std::filesystem::path executable;
    // The most a download may bring, whatever size the manifest gives: several times any build.
    std::uint64_t download_limit { std::uint64_t(1) << 30 };
};

struct UpdateOffer {
    std::uint32_t rid { 0 };
    UpdateManifest manifest;
};

struct InstallEvents {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::size_t count)> progress;
    // The download is complete; checking and installing follow.
    std::function<void()> finished;
};

class Updater {
public:
    explicit Updater(UpdaterSettings settings);

    SemanticVersion current_version() const { return m_settings.current_version; }

    // Not coroutines: a call joins the run under way at once.
    // Nothing when the first valid manifest offers no newer version.
    asio::awaitable<Result<std::optional<UpdateOffer>>> check();
    // Installs the offer `rid` of an earlier check.
    asio::awaitable<Result<Unit>> download_and_install(std::uint32_t rid, InstallEvents events);
    // For the application's shutdown: the fetches under way end soon, failing, and so do any
    // later ones; a download's temporary file goes with it.
    void quit() { m_quitting = true; }

private:
    Result<std::optional<UpdateOffer>> check_now();
    Result<Unit> install_now(std::uint32_t rid, InstallEvents const& events);
    std::optional<UpdateManifest> offer(std::uint32_t rid);
    HttpsOptions https_options() const;

    UpdaterSettings const m_settings;
    std::atomic<bool> m_quitting { false };
    SingleFlight<std::optional<UpdateOffer>> m_checks;
    SingleFlight<Unit> m_installs;
    std::mutex m_mutex;
    std::uint32_t m_next_rid { 1 };
    std::map<std::uint32_t, UpdateManifest> m_offers;
};

}
