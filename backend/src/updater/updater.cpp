/*
 * Runs update checks and installations as blocking work on a pool, each kind through its own
 * SingleFlight. check_now() takes the first endpoint with a valid manifest and, if that is newer,
 * stores it under a fresh rid. install_now() works from the stored manifest, so a check must have
 * made the offer first; it then downloads, verifies and replaces in that order, and a failing step
 * ends the run. m_mutex guards the offers and the rid counter, which both kinds of run may touch
 * at once.
 */
#include "updater/updater.h"

#include "base/app_log.h"
#include "base/base64.h"
#include "base/blocking_work.h"
#include "store/staged_file.h"
#include "updater/minisign.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>

namespace vantrel::updater {

namespace {

// The bound on a manifest fetch, 1 MiB; packages have their own limit in the settings.
constexpr std::size_t kManifestLimit = 1024 * 1024;

Failure logged(std::string text)
{
    log_warn("update: " + text);
    return fail(std::move(text));
}

// The signed file must say which version it is, or an old signed release could be offered
// as new.
bool names_version(std::string const& trusted_comment, SemanticVersion const& version)
{
    std::istringstream fields(trusted_comment);
    // Whole words are compared: for 1.2.0 the comment must hold `version:1.2.0`, while
    // `version:1.2.0-beta` or `version: 1.2.0` does not match.
    std::string const wanted = "version:" + version.to_string();
    for (std::string field; fields >> field;)
        if (field == wanted)
            return true;
    return false;
}

// Key and signature are each base64 of a whole minisign file, so they are decoded here once and
// the parsers then decode the base64 lines inside.
Result<Unit> check_signature(std::string const& public_key, UpdateManifest const& manifest, std::filesystem::path const& file)
{
    auto const failure = [](std::string const& why) { return fail("signature check failed: " + why); };
    auto key_text = base64_decode(public_key);
    if (!key_text)
        return failure("the configured public key is not base64");
    auto key = parse_minisign_public_key(*key_text);
    if (!key)
        return failure("the configured public key: " + key.error());
    auto signature_text = base64_decode(manifest.signature);
    if (!signature_text)
        return failure("the manifest's signature is not base64");
    auto signature = parse_minisign_signature(*signature_text);
    if (!signature)
        return failure(signature.error());
    auto trusted_comment = verify_minisign(key.value(), signature.value(), file);
    if (!trusted_comment)
        return failure(trusted_comment.error());
    // The version is looked up in the comment that verify_minisign() returned, not in the parsed
    // signature, whose comment is unverified at that point.
    if (!names_version(trusted_comment.value(), manifest.version))
        return fail("the signed file is for another version: " + trusted_comment.value());
    return Unit {};
}

std::string install_failure(std::string const& what)
{
    return "cannot install the update: " + what;
}

std::string cannot_write(std::filesystem::path const& path, int error)
{
    return install_failure("cannot write " + path.string() + ": " + std::strerror(error));
}

// The new executable while it downloads: in the installed executable's folder, so that the
// final rename is atomic.
store::StagedFileForm update_form()
{
    return store::StagedFileForm { ".update-", "", 0600, std::nullopt, [](store::StagedStep step, int error, std::filesystem::path const& path) {
        switch (step) {
        case store::StagedStep::Create:
            // These three errors mean that the user may not write there, so they get a plain text
            // instead of the system's.
            if (error == EACCES || error == EPERM || error == EROFS)
                return install_failure("the folder " + path.string() + " is not writable");
            return install_failure("cannot create a file in " + path.string() + ": " + std::strerror(error));
        case store::StagedStep::Write:
        case store::StagedStep::Flush:
            return cannot_write(path, error);
        case store::StagedStep::Replace:
            break;
        }
        return install_failure("cannot replace " + path.string() + ": " + std::strerror(error));
    } };
}

// Makes the file durable and executable as the installed one was, then renames it over that.
Result<Unit> install(store::StagedFile& staged, std::filesystem::path const& executable)
{
    struct stat status {};
    mode_t const mode = ::stat(executable.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0755;
    // The mode is set before the commit, so the file already has its final permissions when it
    // appears under the executable's name.
    if (::fchmod(staged.fd(), mode) != 0)
        return fail(cannot_write(staged.path(), errno));
    TRY_OK(staged.commit());
    // The rename itself must survive a crash too.
    (void)store::sync_folder_of(executable);
    return Unit {};
}

}

Updater::Updater(UpdaterSettings settings)
    : m_settings(std::move(settings))
{
}

asio::awaitable<Result<std::optional<UpdateOffer>>> Updater::check()
{
    // The lambda runs only if this call starts the run; a call that joins gets the outcome of the
    // earlier one.
    return m_checks.join(runtime().get_executor(), [this] { return on_blocking_pool(&Updater::check_now, this); });
}

asio::awaitable<Result<Unit>> Updater::download_and_install(std::uint32_t rid, InstallEvents events)
{
    // `events` is moved into the lambda because the run goes on after this function has returned.
    // For a caller that joins, its own `rid` and `events` are not used.
    return m_installs.join(runtime().get_executor(), [this, rid, events = std::move(events)] { return on_blocking_pool(&Updater::install_now, this, rid, events); });
}

Result<std::optional<UpdateOffer>> Updater::check_now()
{
    // Stands only when the list is empty. Otherwise each failure overwrites it, so the final error
    // tells the last one and the log has them all.
    std::string reason = "no update endpoint is configured";
    for (auto const& endpoint : m_settings.endpoints) {
        auto text = fetch_text(endpoint, https_options(), kManifestLimit);
        auto manifest = text ? parse_update_manifest(text.value()) : Result<UpdateManifest>(fail(text.error()));
        if (!manifest) {
            reason = text ? endpoint + ": " + manifest.error() : manifest.error();
            log_warn("update: " + reason);
            continue;
        }
        // The first valid manifest decides, even when it offers nothing: with 1.2.0 running, a
        // manifest for 1.2.0 ends the search and later endpoints are not asked.
        if (manifest.value().version <= m_settings.current_version)
            return std::optional<UpdateOffer>();
        // Taken only after the fetch, so a slow endpoint does not hold up offer() in an
        // installation.
        std::lock_guard lock(m_mutex);
        auto const rid = m_next_rid++;
        // The map keeps a copy, since take() below gives the manifest away to the caller.
        m_offers.insert_or_assign(rid, manifest.value());
        log_info("update: version " + manifest.value().version.to_string() + " is offered by " + endpoint);
        return std::optional<UpdateOffer>(UpdateOffer { rid, manifest.take() });
    }
    return fail("no update endpoint gave a valid manifest: " + reason);
}

HttpsOptions Updater::https_options() const
{
    auto options = m_settings.https;
    // The fetch watches the flag through this pointer, so quit() reaches a transfer under way; the
    // Updater must outlive it.
    options.abandon = &m_quitting;
    return options;
}

// Gives a copy, so the lock is not held during the download.
std::optional<UpdateManifest> Updater::offer(std::uint32_t rid)
{
    std::lock_guard lock(m_mutex);
    auto it = m_offers.find(rid);
    if (it == m_offers.end())
        return std::nullopt;
    return it->second;
}

Result<Unit> Updater::install_now(std::uint32_t rid, InstallEvents const& events)
{
    auto manifest = offer(rid);
    if (!manifest)
        return fail("unknown update " + std::to_string(rid));
    // Created before the download, so a folder that is not writable is reported before any of the
    // package is fetched.
    auto staged = store::StagedFile::create(m_settings.executable, update_form());
    if (!staged)
        return logged(staged.error());
    DownloadProgress progress { events.started, events.progress };
    // The manifest is not signed: a size it gives may narrow the bound, never widen it.
    auto const limit = std::min(manifest->size.value_or(m_settings.download_limit), m_settings.download_limit);
    // With the default limit of 1073741824 bytes, a `size` of 5000000 bounds the download at
    // 5000000; a larger or missing `size` leaves the default.
    if (auto downloaded = download_to(manifest->url, staged.value().fd(), https_options(), progress, limit); !downloaded)
        return logged("download failed: " + downloaded.error());
    events.finished();
    // Nothing touches the installed file before both checks have passed.
    if (auto checked = check_signature(m_settings.public_key, *manifest, staged.value().path()); !checked)
        return logged(checked.error());
    if (auto installed = install(staged.value(), m_settings.executable); !installed)
        return logged(installed.error());
    log_info("update: version " + manifest->version.to_string() + " installed at " + m_settings.executable.string());
    return Unit {};
}

}
