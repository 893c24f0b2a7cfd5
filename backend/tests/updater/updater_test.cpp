/*
 * Runs the updater end to end: a real HTTPS server offers a manifest and a package, and the tests
 * check for an update, install it over a copied executable and look at the resulting bytes, events
 * and requests. Tests of the command layer go through call() with JSON; those that need callbacks,
 * quit() or two requests at once use Updater directly through start and wait. The work runs on the
 * shared runtime while the test thread blocks with a time limit. A manifest must be in the served
 * folder before a check, and an install needs the rid that a check gave.
 */
#include "base/base64.h"
#include "base/runtime.h"
#include "commands/updater_commands.h"
#include "support/recording_page.h"
#include "support/temp_home.h"
#include "updater/release_fixture.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>

using namespace vantrel;
using vantrel::testing::HttpsServer;
using vantrel::testing::MinisignKey;
using vantrel::testing::RecordingChannel;
using vantrel::testing::RecordingPage;
using vantrel::testing::SignatureForm;

namespace {

namespace fs = std::filesystem;

// The fixture registers its channel under this id and install_args names the same id, so events
// reach the channel the tests read.
constexpr std::uint64_t kChannel = 7;

// A failed command leaves resolved false and its text in error; a successful one fills value,
// which may be a JSON null.
struct Outcome {
    bool resolved { false };
    Json value;
    std::string error;
};

// The optional gives asio a result type that can be default-constructed whatever T is, and it is
// also the type in which wait() returns nullopt for a timeout.
template<typename T>
asio::awaitable<std::optional<T>> keep(asio::awaitable<T> task)
{
    co_return co_await std::move(task);
}

// Runs an awaitable of the updater on the runtime and waits (bounded) for its outcome.
template<typename T>
std::optional<T> wait(std::future<std::optional<T>>& future)
{
    // After a timeout the future is not consumed and the work may still be running. Otherwise
    // get() hands over the result, or rethrows what the coroutine threw.
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

template<typename T>
std::future<std::optional<T>> start(asio::awaitable<T> task)
{
    return asio::co_spawn(runtime(), keep(std::move(task)), asio::use_future);
}

// Root writes through permission bits: for root the folder is made immutable instead.
class UnwritableFolder {
public:
    explicit UnwritableFolder(fs::path folder)
        : m_folder(std::move(folder))
    {
        // m_fd stays -1 on this path, which later tells the destructor which of the two locks to
        // undo.
        if (::geteuid() != 0) {
            fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
            return;
        }
        m_fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (m_fd < 0 || ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0)
            throw std::runtime_error("cannot read the folder's flags");
        // The flags are read first and written back with one bit added, so the folder's other
        // flags survive.
        flags |= FS_IMMUTABLE_FL;
        if (::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) != 0)
            throw std::runtime_error("cannot make the folder immutable");
    }
    ~UnwritableFolder()
    {
        if (m_fd < 0) {
            fs::permissions(m_folder, fs::perms::owner_all);
            return;
        }
        // The flag must be cleared before the fixture deletes the folder, since an immutable
        // folder refuses removal of its entries even to root.
        int flags = 0;
        ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags);
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        ::close(m_fd);
    }

private:
    fs::path m_folder;
    int m_fd { -1 };
};

class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest()
    {
        fs::create_directories(app_folder);
        // The installed program is a copy of true and the offered package a copy of echo: both are
        // real executables with different bytes and output, so a replacement shows in the file and
        // when it is run.
        fs::copy_file("/usr/bin/true", installed);
        original = vantrel::testing::read_file(installed);
        fs::copy_file("/usr/bin/echo", server.served() / "vantrel");
        package = vantrel::testing::read_file(server.served() / "vantrel");
        page->add_channel(kChannel, channel);
    }
    ~UpdaterTest() override { fs::remove_all(folder); }

    updater::UpdaterSettings settings(std::vector<std::string> endpoints)
    {
        updater::UpdaterSettings settings;
        settings.endpoints = std::move(endpoints);
        settings.public_key = key.public_key_base64();
        settings.https.ca_file = server.ca_file();
        settings.current_version = SemanticVersion { 1, 1, 2 };
        settings.executable = installed;
        return settings;
    }

    // Serves latest.json offering `version`, its package at `path` signed as `signature`.
    void publish(std::string const& version, std::string const& path, std::string const& signature,
        std::optional<std::uint64_t> size = std::nullopt)
    {
        Json manifest {
            { "version", version },
            { "notes", "Release notes" },
            { "pub_date", "2026-12-16T10:00:00Z" },
            { "platforms", { { "linux-x86_64", { { "url", server.url(path) }, { "signature", base64_encode(signature) } } } } },
        };
        if (size)
            manifest["platforms"]["linux-x86_64"]["size"] = *size;
        vantrel::testing::write_file(server.served() / "latest.json", manifest.dump());
    }

    std::string signed_package(std::string const& trusted_comment = "version:1.2.0", MinisignKey const* signer = nullptr)
    {
        // A null signer means the key whose public half settings() configures; another key yields
        // a genuine signature that the updater must still refuse.
        return (signer ? *signer : key).sign(server.served() / "vantrel", trusted_comment);
    }

    // The outer optional is empty on a timeout and the inner result holds the command's own
    // failure. Both come back unresolved, but the timeout text begins with "test:" and so is not
    // mistaken for an error from the updater.
    Outcome call(commands::UpdaterCommands& commands, std::string command, Json args = Json::object())
    {
        auto future = start(commands.handle(std::move(command), std::move(args), page));
        auto outcome = wait(future);
        if (!outcome)
            return Outcome { false, {}, "test: no reply" };
        if (!*outcome)
            return Outcome { false, {}, outcome->error() };
        return Outcome { true, outcome->value(), {} };
    }

    Json install_args(Json rid) { return Json { { "rid", rid }, { "onEvent", { { "__channel__", kChannel } } } }; }

    // The installed executable is as it was and nothing was left beside it.
    void expect_untouched()
    {
        EXPECT_EQ(vantrel::testing::read_file(installed), original);
        // Listing the folder catches a leftover partial download, which comparing the executable
        // alone would miss.
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(app_folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string> { "vantrel" });
    }

    // Members are built in this order, and the server, the key and the application's paths all
    // start from folder.
    fs::path folder { vantrel::testing::make_temp_dir("vantrel-updater-") };
    HttpsServer server { folder / "server" };
    MinisignKey key { folder / "key" };
    fs::path app_folder { folder / "app" };
    fs::path installed { app_folder / "vantrel" };
    std::string original;
    std::string package;
    std::shared_ptr<RecordingPage> page { std::make_shared<RecordingPage>() };
    std::shared_ptr<RecordingChannel> channel { std::make_shared<RecordingChannel>() };
};

TEST_F(UpdaterTest, InstallsASignedNewerVersionOverTheExecutable)
{
    publish("1.2.0", "/vantrel", signed_package("timestamp:1\tfile:vantrel\tversion:1.2.0"));
    commands::UpdaterCommands commands(settings({ server.url("/latest.json") }));

    auto offer = call(commands, "check");
    ASSERT_TRUE(offer.resolved) << offer.error;
    ASSERT_TRUE(offer.value.is_object()) << offer.value;
    EXPECT_EQ(offer.value["version"], "1.2.0");
    EXPECT_EQ(offer.value["currentVersion"], "1.1.2");
    EXPECT_EQ(offer.value["date"], "2026-12-16T10:00:00Z");
    EXPECT_EQ(offer.value["body"], "Release notes");

    auto installed_now = call(commands, "download_and_install", install_args(offer.value["rid"]));
    ASSERT_TRUE(installed_now.resolved) << installed_now.error;
    EXPECT_EQ(installed_now.value, Json(nullptr));

    auto events = channel->take_all();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (Json { { "event", "Started" }, { "data", { { "contentLength", package.size() } } } }));
    EXPECT_EQ(events.back(), (Json { { "event", "Finished" } }));
    std::size_t progressed = 0;
    // Skips the first and last event: with 5 events i runs from 1 to 3. The chunk lengths have to
    // add up to the whole package.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["event"], "Progress");
        progressed += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(progressed, package.size());

    EXPECT_EQ(vantrel::testing::read_file(installed), package);
    // The new file must end up with the permissions of the program it replaced; without the
    // execute bit it could not be run just below.
    EXPECT_EQ(fs::status(installed).permissions(), fs::status("/usr/bin/true").permissions());
    auto output = folder / "run.log";
    // The replaced program would print nothing, so this output shows that the new one runs.
    EXPECT_EQ(vantrel::testing::run_program({ installed.string(), "new version" }, output), 0);
    EXPECT_EQ(vantrel::testing::read_file(output), "new version\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(app_folder), fs::directory_iterator()), 1);
}

TEST_F(UpdaterTest, ChecksFindTheFirstValidManifestAndOnlyANewerVersion)
{
    // resolved and offered are separate because a check can succeed without an update: for an
    // equal or older version it resolves, but not to an object. The 1.1.10 case needs a numeric
    // comparison, as comparing text would place 1.1.10 before 1.1.2.
    struct Case {
        char const* name;
        std::string served_version;
        std::vector<std::string> endpoints;
        bool resolved;
        bool offered;
        std::string error_start;
    } const cases[] = {
        { "newer", "1.2.0", { server.url("/latest.json") }, true, true, "" },
        { "newer by patch", "1.1.3", { server.url("/latest.json") }, true, true, "" },
        { "newer by a two-digit patch", "1.1.10", { server.url("/latest.json") }, true, true, "" },
        { "same version", "1.1.2", { server.url("/latest.json") }, true, false, "" },
        { "older version", "1.0.9", { server.url("/latest.json") }, true, false, "" },
        { "first down, second good", "1.2.0", { "https://127.0.0.1:1/latest.json", server.url("/missing.json"), server.url("/latest.json") }, true, true, "" },
        { "none answers", "1.2.0", { server.url("/missing.json") }, false, false, "no update endpoint gave a valid manifest: " + server.url("/missing.json") + ": the server answered 404" },
        { "plain http refused", "1.2.0", { "http://127.0.0.1:1/latest.json" }, false, false, "no update endpoint gave a valid manifest: http://127.0.0.1:1/latest.json: " },
        { "malformed manifest", "", { server.url("/latest.json") }, false, false, "no update endpoint gave a valid manifest: " + server.url("/latest.json") + ": the manifest is not a JSON object" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty version selects a manifest cut off in the middle of its object. The others
        // carry the signature text "unused" and can still expect an offer, so a check is not
        // expected to verify signatures; that belongs to the install.
        if (c.served_version.empty())
            vantrel::testing::write_file(server.served() / "latest.json", "{\"version\": \"1.2.0\", ");
        else
            publish(c.served_version, "/vantrel", "unused");
        commands::UpdaterCommands commands(settings(c.endpoints));
        auto outcome = call(commands, "check");
        ASSERT_EQ(outcome.resolved, c.resolved) << outcome.error;
        if (!c.resolved) {
            EXPECT_TRUE(outcome.error.starts_with(c.error_start)) << outcome.error;
            continue;
        }
        EXPECT_EQ(outcome.value.is_object(), c.offered) << outcome.value;
        if (c.offered) {
            EXPECT_EQ(outcome.value["version"], c.served_version);
        }
    }
}

TEST_F(UpdaterTest, ARefusedPackageLeavesTheExecutableUntouched)
{
    MinisignKey other_key { folder / "other" };
    // Signing this file with the configured key gives a signature that is well formed and from the
    // right key, but for other content.
    vantrel::testing::write_file(folder / "something-else", "another file");
    struct Case {
        char const* name;
        std::string path;
        std::string signature;
        std::string error_start;
    } const cases[] = {
        { "bad signature", "/vantrel", key.sign(folder / "something-else", "version:1.2.0"), "signature check failed: the signature does not match the file" },
        { "another key", "/vantrel", signed_package("version:1.2.0", &other_key), "signature check failed: the signature was made with another key (key id " },
        { "signed as another version", "/vantrel", signed_package("timestamp:1\tversion:1.1.0"), "the signed file is for another version: timestamp:1\tversion:1.1.0" },
        { "version only as a prefix", "/vantrel", signed_package("version:1.2.0.1"), "the signed file is for another version: version:1.2.0.1" },
        { "not a signature", "/vantrel", "untrusted comment: x\n", "signature check failed: not a minisign signature" },
        { "truncated download", "/truncated/vantrel", signed_package(), "download failed: " + server.url("/truncated/vantrel") + ": " },
        { "missing package", "/gone", signed_package(), "download failed: " + server.url("/gone") + ": " },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        publish("1.2.0", c.path, c.signature);
        commands::UpdaterCommands commands(settings({ server.url("/latest.json") }));
        auto offer = call(commands, "check");
        ASSERT_TRUE(offer.resolved) << offer.error;
        auto outcome = call(commands, "download_and_install", install_args(offer.value["rid"]));
        ASSERT_FALSE(outcome.resolved);
        EXPECT_TRUE(outcome.error.starts_with(c.error_start)) << outcome.error;
        expect_untouched();
    }
}

// A download stops once it passes its bound: the manifest's size, never more than the fixed one.
TEST_F(UpdaterTest, ADownloadPastItsBoundIsStopped)
{
    // Derived from the package size so that the whole package fits within it and an endless answer
    // passes it soon. For a package of 40,000 bytes the bound is 160,000; the first case then
    // allows 39,999, one byte too few, and the last asks for 2^40 but still gets 160,000.
    std::uint64_t const fixed = 4 * package.size();
    struct Case {
        char const* name;
        std::string path;
        std::optional<std::uint64_t> size;
        std::uint64_t bound;
    } const cases[] = {
        { "longer than the manifest says", "/vantrel", package.size() - 1, package.size() - 1 },
        { "endless, the manifest silent", "/endless/vantrel", std::nullopt, fixed },
        { "endless, the manifest's size past the fixed bound", "/endless/vantrel", std::uint64_t(1) << 40, fixed },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        publish("1.2.0", c.path, signed_package(), c.size);
        auto bounded = settings({ server.url("/latest.json") });
        bounded.download_limit = fixed;
        commands::UpdaterCommands commands(bounded);
        auto offer = call(commands, "check");
        ASSERT_TRUE(offer.resolved) << offer.error;
        auto outcome = call(commands, "download_and_install", install_args(offer.value["rid"]));
        ASSERT_FALSE(outcome.resolved);
        EXPECT_EQ(outcome.error, "download failed: " + server.url(c.path) + ": the package is larger than " + std::to_string(c.bound) + " bytes");
        expect_untouched();
    }
}

TEST_F(UpdaterTest, AnUnwritableFolderFailsBeforeTheDownload)
{
    publish("1.2.0", "/vantrel", signed_package());
    commands::UpdaterCommands commands(settings({ server.url("/latest.json") }));
    auto offer = call(commands, "check");
    ASSERT_TRUE(offer.resolved) << offer.error;
    {
        // The block ends the lock before the folder is examined and before the fixture deletes it.
        UnwritableFolder locked(app_folder);
        auto outcome = call(commands, "download_and_install", install_args(offer.value["rid"]));
        ASSERT_FALSE(outcome.resolved);
        EXPECT_EQ(outcome.error, "cannot install the update: the folder " + app_folder.string() + " is not writable");
    }
    expect_untouched();
    // The package's path is missing from the list, which shows that the folder was tested before
    // any download.
    EXPECT_EQ(server.requests(), std::vector<std::string> { "/latest.json" });

    auto unknown = call(commands, "download_and_install", install_args(999));
    EXPECT_EQ(unknown.error, "unknown update 999");
    // The arguments lack onEvent, so there is no channel to report to; the command has to fail,
    // whatever its text.
    auto no_channel = call(commands, "download_and_install", Json { { "rid", 1 } });
    EXPECT_FALSE(no_channel.resolved);
}

TEST_F(UpdaterTest, QuittingDuringADownloadEndsItAndLeavesNothingBesideTheExecutable)
{
    publish("1.2.0", "/stalled/vantrel", signed_package());
    updater::Updater updater(settings({ server.url("/latest.json") }));
    auto checked = start(updater.check());
    auto offer = wait(checked);
    // Three layers are tested in turn: a reply in time, a successful check, and an offered update.
    // The message reads error() only when a reply exists and has failed.
    ASSERT_TRUE(offer && *offer && offer->value()) << (offer && !*offer ? offer->error() : "");

    // Started comes with the first bytes, written into the file beside the executable.
    std::promise<void> started;
    // The first callback refers to the local promise, which therefore has to live until the
    // install has ended. A second Started event would make set_value throw.
    updater::InstallEvents events { [&](std::optional<std::uint64_t>) { started.set_value(); }, [](std::size_t) { }, [] { } };
    auto installing = start(updater.download_and_install(offer->value()->rid, events));
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(std::distance(fs::directory_iterator(app_folder), fs::directory_iterator()), 2);

    // The download is still open at this point, so the outcome below depends on quit() ending it.
    updater.quit();
    auto outcome = wait(installing);
    ASSERT_TRUE(outcome) << "the download did not end";
    ASSERT_FALSE(*outcome);
    EXPECT_TRUE(outcome->error().starts_with("download failed: " + server.url("/stalled/vantrel") + ": ")) << outcome->error();
    expect_untouched();

    // After quit() the updater has to refuse new work too.
    auto later = start(updater.check());
    auto refused = wait(later);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
}

TEST_F(UpdaterTest, ARequestWhileOneIsUnderWaySharesItsOutcome)
{
    publish("1.2.0", "/held/vantrel", signed_package());
    updater::Updater updater(settings({ server.url("/held/latest.json") }));

    // Both join at the call, before either is awaited.
    auto first_check = start(updater.check());
    auto second_check = start(updater.check());
    // The answer is held until release_held, so the first check cannot have succeeded before the
    // second was started.
    ASSERT_TRUE(server.wait_for_requests(1));
    server.release_held();
    auto first = wait(first_check);
    auto second = wait(second_check);
    ASSERT_TRUE(first && *first && first->value()) << (first && !*first ? first->error() : "");
    ASSERT_TRUE(second && *second && second->value());
    // The equal rid shows that both callers got the same offer, and the single request that the
    // second check joined the first.
    EXPECT_EQ(first->value()->rid, second->value()->rid);
    EXPECT_EQ(server.requests().size(), 1u);

    auto const rid = first->value()->rid;
    // Written on the runtime and read after both waits, which order the two accesses.
    int started = 0;
    updater::InstallEvents events { [&](std::optional<std::uint64_t>) { ++started; }, [](std::size_t) { }, [] { } };
    auto first_install = start(updater.download_and_install(rid, events));
    auto second_install = start(updater.download_and_install(rid, events));
    auto first_installed = wait(first_install);
    auto second_installed = wait(second_install);
    ASSERT_TRUE(first_installed && *first_installed) << (first_installed ? first_installed->error() : "no reply");
    ASSERT_TRUE(second_installed && *second_installed);
    EXPECT_EQ(started, 1);
    // The package's path is also under /held/, yet release_held is not called again, so one
    // release has to cover later answers too.
    EXPECT_EQ(server.requests(), (std::vector<std::string> { "/held/latest.json", "/held/vantrel" }));
    EXPECT_EQ(vantrel::testing::read_file(installed), package);

    // Once it is over, the next request starts a run of its own.
    auto later = start(updater.check());
    auto again = wait(later);
    ASSERT_TRUE(again && *again && again->value());
    EXPECT_NE(again->value()->rid, rid);
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(UpdaterTest, WhatTheReleaseScriptWritesInstalls)
{
    auto const script = fs::path(VANTREL_UPDATER_TEST_DIR) / ".." / ".." / ".." / "scripts" / "release";
    auto const log = folder / "release.log";
    // The script writes straight into the served folder and signs with the fixture's secret key,
    // so its output is checked against the same public key as in the other tests. The test does
    // not call publish: the manifest has to come from the script.
    int const released = vantrel::testing::run_program({ script.string(), "--url", server.url("/"), "--key", key.secret_key_file().string(),
                                                           "--package", "/usr/bin/echo", "--version", "1.3.0", "--notes", "Notes of 1.3.0", "--out", server.served().string() },
        log);
    ASSERT_EQ(released, 0) << vantrel::testing::read_file(log);

    commands::UpdaterCommands commands(settings({ server.url("/latest.json") }));
    auto offer = call(commands, "check");
    ASSERT_TRUE(offer.resolved) << offer.error;
    EXPECT_EQ(offer.value["version"], "1.3.0");
    EXPECT_EQ(offer.value["body"], "Notes of 1.3.0");
    auto installed_now = call(commands, "download_and_install", install_args(offer.value["rid"]));
    ASSERT_TRUE(installed_now.resolved) << installed_now.error;
    EXPECT_EQ(vantrel::testing::read_file(installed), package);
}

}
