/*
 * Sends ssh_connect through an SshHarness to test servers and compares the JSON reply, often
 * running a command on the same session id afterwards to learn whether a usable session exists. A
 * failed login or connection still resolves the call and reports itself in an "error" member, so
 * the tests check the value and not only that the call came back. Tests that freeze a server,
 * change its options, replace its keys or count its log lines start an Sshd of their own; the
 * others use the shared one. The key path tests skip the network where they can and call the path
 * check directly.
 */
#include "ssh_harness.h"

#include "base/runtime.h"
#include "ssh/connection.h"
#include "ssh/key_path.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::testing {
namespace {

// Reused by many tests without clashes, because each of them builds its own harness and so its own
// set of sessions.
std::string const session = "5f0c1c3e-0000-4000-8000-000000000001";

// An unset optional leaves its field out of the request, which is not the same as sending an empty
// string. DefaultKeyMissing, for example, sends no privateKeyPath at all.
struct AuthCase {
    char const* name;
    char const* auth_type;
    char const* user;
    std::optional<std::string> password;
    std::optional<TestKey> key;
    std::optional<std::string> passphrase;
    // Empty: the connection succeeds; else the error starts with this.
    std::string error;
};

class AuthenticationTest : public ::testing::TestWithParam<AuthCase> { };

// Runs once for each row of the table below: builds the request from the row, connects, then
// probes the session with a command.
TEST_P(AuthenticationTest, AnswersAsTheServerDecides)
{
    auto const& c = GetParam();
    SshHarness harness;
    auto& sshd = Sshd::shared();
    Json args { { "sessionId", session }, { "host", sshd.host() }, { "port", sshd.port() }, { "username", c.user },
        { "authType", c.auth_type } };
    if (c.password)
        args["password"] = *c.password;
    if (c.key)
        args["privateKeyPath"] = harness.key_in_home(*c.key);
    if (c.passphrase)
        args["passphrase"] = *c.passphrase;
    auto outcome = harness.call("ssh_connect", Json { { "args", args } });
    // Holds for refused logins too: a wrong password is an answer, not a rejected call.
    ASSERT_TRUE(outcome.resolved) << outcome.error;
    if (c.error.empty()) {
        EXPECT_EQ(outcome.value, Json({ { "ok", true } }));
        // Shows that the session works and belongs to the requested user, which the "ok" reply
        // alone does not.
        EXPECT_EQ(harness.exec(session, "whoami")["stdout"], std::string(c.user) + "\n");
    } else {
        ASSERT_TRUE(outcome.value.contains("error")) << outcome.value.dump();
        // The error stands alone, with no "ok" or other member beside it.
        EXPECT_EQ(outcome.value.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so 0 means "begins
        // with" and a missing prefix gives npos. Rows can therefore give just "Cannot read key: "
        // where the rest is the library's wording.
        EXPECT_EQ(outcome.value["error"].get<std::string>().rfind(c.error, 0), 0u) << outcome.value.dump();
        // A refused login must leave no half-made session behind under its id.
        EXPECT_EQ(harness.exec(session, "true")["error"], "Not connected");
    }
}

// The kind is compared exactly: "Password" with a capital P is not password login, so that row
// succeeds through its key even though a password is sent too. The empty kind also takes the key
// route. The last argument turns each row's name into the test name, so names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, AuthenticationTest,
    ::testing::Values(
        AuthCase { "PasswordRight", "password", password_user, user_password, {}, {}, "" },
        AuthCase { "PasswordWrong", "password", password_user, "not-it", {}, {}, "Authentication failed" },
        AuthCase { "PasswordAbsentSendsEmpty", "password", password_user, {}, {}, {}, "Authentication failed" },
        AuthCase { "PasswordForKeyOnlyUser", "password", key_user, "anything", {}, {}, "Authentication failed" },
        AuthCase { "KeyPlain", "key", key_user, {}, TestKey::Ed25519, {}, "" },
        AuthCase { "KeyPlainWithNeedlessPassphrase", "key", key_user, {}, TestKey::Ed25519, "unused", "" },
        AuthCase { "KeyEncryptedRight", "key", key_user, {}, TestKey::Ed25519Encrypted, test_key_passphrase, "" },
        AuthCase { "KeyEncryptedWrong", "key", key_user, {}, TestKey::Ed25519Encrypted, "wrong", "Cannot read key: " },
        AuthCase { "KeyEncryptedMissing", "key", key_user, {}, TestKey::Ed25519Encrypted, {},
            "Cannot read key: the key is encrypted and no passphrase was given" },
        AuthCase { "RsaKey", "key", key_user, {}, TestKey::Rsa, {}, "" },
        AuthCase { "PemRight", "key", key_user, {}, TestKey::RsaEncryptedPem, test_key_passphrase, "" },
        // Without a passphrase string OpenSSL would prompt on the terminal and hang.
        AuthCase { "PemMissingNeverPrompts", "key", key_user, {}, TestKey::RsaEncryptedPem, {}, "Cannot read key: " },
        AuthCase { "PemWrong", "key", key_user, {}, TestKey::RsaEncryptedPem, "wrong", "Cannot read key: " },
        AuthCase { "AnyOtherKindIsKeyAuth", "Password", key_user, user_password, TestKey::Ed25519, {}, "" },
        AuthCase { "DefaultKeyMissing", "", key_user, {}, {}, {}, "Cannot read key: No such file or directory" }),
    [](auto const& info) { return std::string(info.param.name); });

// Here the path is sent but empty, while DefaultKeyMissing omits it; both must fall back to the
// same default file.
TEST(Authentication, EmptyKeyPathUsesIdRsaInHome)
{
    SshHarness harness;
    // The file name matters: the request names no key, so only a file called id_rsa can be found.
    harness.key_in_home(TestKey::Rsa, "id_rsa");
    auto args = harness.key_login(Sshd::shared(), session, "");
    EXPECT_EQ(harness.call("ssh_connect", args).value, Json({ { "ok", true } }));
}

// The same RSA key can sign with SHA-1 or SHA-2. This server takes only the two SHA-2 forms, so a
// client that signs the old way is refused although its key is right.
TEST(Authentication, RsaKeySignsWithSha2ForServersThatRefuseSha1)
{
    SshdOptions options;
    options.pubkey_accepted_algorithms = "rsa-sha2-512,rsa-sha2-256";
    Sshd rsa_sha2_only(options);
    SshHarness harness;
    auto outcome = harness.call("ssh_connect", harness.key_login(rsa_sha2_only, session, harness.key_in_home(TestKey::Rsa)));
    EXPECT_EQ(outcome.value, Json({ { "ok", true } }));
}

// sshd reads the comma-joined list as methods that must all succeed, in that order. A key alone
// can earn at most a partial success, which must not be reported as a login.
TEST(Authentication, PartialSuccessIsAFailure)
{
    SshdOptions options;
    options.authentication_methods = "publickey,password";
    Sshd two_factors(options);
    SshHarness harness;
    auto args = harness.key_login(two_factors, session, harness.key_in_home(TestKey::Ed25519));
    args["args"]["username"] = password_user;
    EXPECT_EQ(harness.call("ssh_connect", args).value, Json({ { "error", "Authentication failed" } }));
}

TEST(Authentication, LocalSessionTouchesNoNetwork)
{
    SshHarness harness;
    auto outcome = harness.call("ssh_connect",
        Json { { "args", { { "sessionId", session }, { "host", "" }, { "username", "" }, { "authType", "local" } } } });
    EXPECT_EQ(outcome.value, Json({ { "ok", true } }));
    // A session that has just been opened has no working directory to report yet, and the answer
    // is null rather than an error.
    EXPECT_EQ(harness.call("ssh_get_cwd", Json { { "sessionId", session } }).value, Json(nullptr));
    // First contact with a server writes its key to this file, so its absence shows that no host
    // key was ever accepted.
    EXPECT_FALSE(std::filesystem::exists(harness.home().app_data() / "known_hosts"));
}

TEST(Connection, UnreachablePortGivesTheSystemText)
{
    SshHarness harness;
    auto args = harness.password_login(Sshd::shared(), session);
    // No server can listen on port 0, so the attempt is refused at once and the test needs no port
    // that happens to be free.
    args["args"]["port"] = 0;
    EXPECT_EQ(harness.call("ssh_connect", args).value, Json({ { "error", "Connection refused" } }));
}

TEST(Connection, SilentServerTimesOutAfterFifteenSeconds)
{
    SilentListener silent;
    SshHarness harness;
    auto args = harness.password_login(Sshd::shared(), session);
    // Only the port changes; the login data stay valid, so the silence is the sole reason for the
    // failure.
    args["args"]["port"] = silent.port();
    auto const started = std::chrono::steady_clock::now();
    auto outcome = harness.call("ssh_connect", args);
    auto const elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome.value, Json({ { "error", "Connection timed out after 15 seconds" } }));
    // The bound sits 100 ms below the limit, so small timer differences do not fail the test but
    // giving up early does.
    EXPECT_GE(elapsed, std::chrono::milliseconds(14900));
}

TEST(Connection, KeepaliveDropsAFrozenServer)
{
    // A server of its own, because freezing the shared one would stall the other tests.
    Sshd frozen;
    SshHarness harness;
    auto args = harness.password_login(frozen, session);
    args["args"]["keepaliveInterval"] = 1;
    ASSERT_EQ(harness.call("ssh_connect", args).value, Json({ { "ok", true } }));
    auto output = harness.shell(session);
    // The prompt proves that the shell is running. Freezing earlier could catch it half opened,
    // and there would be no shell to close.
    read_until(*output, "$ ");
    frozen.freeze();
    auto const started = std::chrono::steady_clock::now();
    // Three keep-alives go unanswered; the fourth interval drops the connection and its shell.
    EXPECT_TRUE(harness.page().wait_for("ssh:shellClosed", std::chrono::seconds(15)));
    auto const elapsed = std::chrono::steady_clock::now() - started;
    // With a 1 s interval the first unanswered keep-alive goes out 0 to 1 s after the freeze and
    // the drop follows three intervals later, so about 3 to 4 s in all. The upper bound leaves
    // room for a slow machine.
    EXPECT_GE(elapsed, std::chrono::seconds(3));
    EXPECT_LE(elapsed, std::chrono::seconds(8));
    // Thawed before the last command, so that its error comes from the dropped session and not
    // from a server that is still frozen.
    frozen.thaw();
    EXPECT_TRUE(harness.exec(session, "true").contains("error"));
}

// Runs a connection's step on the runtime; `std::optional` because asio wants a default value.
template<typename T>
std::future<std::optional<T>> start(asio::awaitable<T> step)
{
    // The step is passed as a parameter and not captured: parameters live in the coroutine's
    // frame, while a capture would die with the lambda when this function returns, before the
    // coroutine has finished.
    auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> { co_return co_await std::move(inner); };
    return asio::co_spawn(runtime(), wrapped(std::move(step)), asio::use_future);
}

// Uses Connection directly because the server has to freeze between the handshake and the login,
// and one ssh_connect call covers both.
TEST(Connection, KeepaliveDropsAServerSilentDuringAuthentication)
{
    Sshd silent;
    TempHome home;
    // The last setting is the keep-alive interval, 1 s here so that the drop comes within a few
    // seconds.
    ssh::ConnectionSettings settings { silent.host(), silent.port(), std::chrono::seconds(1) };
    auto established = start(ssh::Connection::establish(settings)).get();
    // Two layers are checked in order: the optional that start() adds, then the result inside it.
    // Reading the error first would fail on an empty optional.
    ASSERT_TRUE(established && established->ok()) << (established ? established->error() : "");
    auto connection = established->value();
    silent.freeze();
    // The future is kept and not waited on here, since the request goes to a server that cannot
    // answer.
    auto answer = start(connection->authenticate_password(password_user, user_password));
    // Three keep-alives go unanswered; the fourth interval drops the connection.
    auto const settled = answer.wait_for(std::chrono::seconds(15));
    // Comes before the assertion, which leaves the test when it fails and would otherwise skip the
    // thaw.
    silent.thaw();
    ASSERT_EQ(settled, std::future_status::ready);
    auto outcome = answer.get();
    // An error and a refusal are both fine; only an accepted login would be wrong.
    EXPECT_FALSE(outcome->ok() && outcome->value() == ssh::AuthOutcome::Accepted);
    EXPECT_FALSE(connection->is_open());
}

// The 6 s sleep outlasts the roughly 4 s after which unanswered keep-alives drop a connection. It
// passes only if each answer counts as a sign of life.
TEST(Connection, KeepalivesKeepAQuietConnection)
{
    SshHarness harness;
    auto args = harness.password_login(Sshd::shared(), session);
    args["args"]["keepaliveInterval"] = 1;
    ASSERT_EQ(harness.call("ssh_connect", args).value, Json({ { "ok", true } }));
    // Only the answers to keep-alives pass while the command sleeps, for several intervals.
    EXPECT_EQ(harness.exec(session, "sleep 6; echo alive")["stdout"], "alive\n");
}

// A file that is missing or cannot be opened reads as an empty string, so callers need no check of
// their own.
std::string read_file(std::filesystem::path const& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ssh-keygen prints the key size, the fingerprint and then a comment on one line, so the second
// field is the one wanted.
std::string fingerprint_of(std::filesystem::path const& public_key)
{
    std::string command = "ssh-keygen -l -E sha256 -f '" + public_key.string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    char line[512] = {};
    std::fgets(line, sizeof line, pipe);
    pclose(pipe);
    std::istringstream fields(line);
    std::string bits, fingerprint;
    fields >> bits >> fingerprint;
    return fingerprint;
}

// Counts how often the request's name occurs in the server's log. The whole log is read again on
// each call, so a later call sees the lines added since.
std::size_t keepalive_requests(Sshd const& sshd)
{
    auto const log = read_file(sshd.log_file());
    std::size_t count = 0;
    // Each search starts one character past the last hit; starting at the hit itself would find it
    // for ever.
    for (auto at = log.find("keepalive@openssh.com"); at != std::string::npos; at = log.find("keepalive@openssh.com", at + 1))
        ++count;
    return count;
}

TEST(Connection, KeepaliveIntervalZeroSendsNone)
{
    SshdOptions logged;
    // At its default level sshd does not log these requests, and both counts would stay 0.
    logged.log_level = "DEBUG1";
    // One server for each connection keeps their logs, and so their counts, apart.
    Sshd quiet(logged);
    Sshd chatty(logged);
    SshHarness harness;
    auto off = harness.password_login(quiet, "5f0c1c3e-0000-4000-8000-000000000002");
    off["args"]["keepaliveInterval"] = 0;
    auto on = harness.password_login(chatty, "5f0c1c3e-0000-4000-8000-000000000003");
    on["args"]["keepaliveInterval"] = 1;
    ASSERT_EQ(harness.call("ssh_connect", off).value, Json({ { "ok", true } }));
    ASSERT_EQ(harness.call("ssh_connect", on).value, Json({ { "ok", true } }));
    // While the connection with a 1 s interval sends twelve (longer than the default interval
    // of 10 s that a 0 used to become), the one with 0 sends nothing.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    // Twelve requests at 1 s take about 12 s; the 40 s deadline only keeps a broken run from
    // looping for ever.
    while (keepalive_requests(chatty) < 12 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Also proves that requests do show up in the log, without which the 0 below would mean
    // nothing.
    ASSERT_GE(keepalive_requests(chatty), 12u);
    EXPECT_EQ(keepalive_requests(quiet), 0u);
}

// Connects three times to one address under different session ids, so that each attempt makes a
// new connection and checks the host key again.
TEST(KnownHosts, FirstContactStoresSameKeyConnectsChangedKeyIsRefused)
{
    Sshd server;
    SshHarness harness;
    auto const file = harness.home().app_data() / "known_hosts";
    ASSERT_EQ(harness.call("ssh_connect", harness.password_login(server, "first")).value, Json({ { "ok", true } }));
    auto const record = read_file(file);
    // The port is part of the record, in brackets, because it is not the standard one. The key's
    // base64 text starts with AAAA since its first three bytes are zeros of a length field.
    EXPECT_EQ(record.rfind("[127.0.0.1]:" + std::to_string(server.port()) + " ssh-ed25519 AAAA", 0), 0u) << record;

    EXPECT_EQ(harness.call("ssh_connect", harness.password_login(server, "second")).value, Json({ { "ok", true } }));
    // A known key is neither appended again nor rewritten.
    EXPECT_EQ(read_file(file), record);

    // Same address and port but new keys, which is how a server put in another's place would look.
    server.replace_host_keys();
    auto refused = harness.call("ssh_connect", harness.password_login(server, "third")).value;
    ASSERT_TRUE(refused.contains("error"));
    auto const text = refused["error"].get<std::string>();
    EXPECT_NE(text.find("127.0.0.1 port " + std::to_string(server.port()) + " has changed"), std::string::npos) << text;
    EXPECT_NE(text.find("refused"), std::string::npos) << text;
    // The fingerprint names the key the server presents now.
    auto const new_key = server.log_file().parent_path() / "ssh_host_ed25519_key.pub";
    EXPECT_NE(text.find(fingerprint_of(new_key)), std::string::npos) << text;
    // The refused key must not replace the stored one, or the next attempt would be let in.
    EXPECT_EQ(read_file(file), record);
    EXPECT_EQ(harness.exec("third", "true")["error"], "Not connected");
}

// A file that cannot be used must not count as an empty one: every server would then look like a
// first contact and be accepted. The first case puts a directory in the file's place, which cannot
// be read even by root, whereas permission bits would not stop root.
TEST(KnownHosts, AFileThatCannotBeReadOrParsedRefuses)
{
    struct Case {
        char const* name;
        std::function<void(std::filesystem::path const&)> spoil;
        char const* error;
    } const cases[] = {
        { "unreadable", [](auto const& file) { std::filesystem::create_directories(file); }, "Cannot read the known hosts file" },
        { "garbage", [](auto const& file) { std::ofstream(file) << "# ours\nnot a record\n"; }, "Cannot parse the known hosts file" },
        { "bad key", [](auto const& file) { std::ofstream(file) << "example.org ssh-ed25519 !!!\n"; }, "Cannot parse the known hosts file" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        SshHarness harness;
        auto const file = harness.home().app_data() / "known_hosts";
        // Writing a file does not create its folder, so this has to come before the case spoils
        // it.
        std::filesystem::create_directories(file.parent_path());
        c.spoil(file);
        auto outcome = harness.call("ssh_connect", harness.password_login(Sshd::shared(), session)).value;
        ASSERT_TRUE(outcome.contains("error"));
        EXPECT_EQ(outcome["error"].get<std::string>().rfind(c.error, 0), 0u) << outcome.dump();
    }
}

struct KeyPathCase {
    char const* name;
    // Makes the path to check inside the given home (and whatever it needs).
    std::function<std::string(std::filesystem::path const& home)> path;
    char const* error;  // empty: accepted
};

// The check is about place, not existence: a missing file inside home passes and is left for the
// loader to report. "~" is not expanded. The path with ".." begins with the home folder as text
// and still leaves it.
TEST(KeyPath, ValidatesAgainstTheHomeFolder)
{
    // The cases keep pointers into this string, so it has to outlive the table.
    std::string const outside = "Private key path must be within the home directory";
    KeyPathCase const cases[] = {
        { "inside", [](auto const& home) { std::ofstream(home / "key") << "x"; return (home / "key").string(); }, "" },
        { "missing inside", [](auto const& home) { return (home / ".ssh" / "nothing").string(); }, "" },
        { "home itself", [](auto const& home) { return home.string(); }, "" },
        { "outside", [](auto const&) { return std::string("/etc/passwd"); }, outside.c_str() },
        { "tilde", [](auto const&) { return std::string("~/.ssh/id_rsa"); }, outside.c_str() },
        { "dot dot", [](auto const& home) { return (home / ".." / ".." / "etc" / "passwd").string(); }, outside.c_str() },
        { "sibling prefix", [](auto const& home) {
             // For a home /tmp/h this makes /tmp/h2/key, which a plain text prefix test would take
             // for a path inside home.
             auto sibling = home.string() + "2";
             std::filesystem::create_directories(sibling);
             std::ofstream(sibling + "/key") << "x";
             return sibling + "/key"; }, outside.c_str() },
        { "link out of home", [](auto const& home) {
             // The link lies in home but its target does not, so links have to be followed before
             // the comparison.
             std::filesystem::create_symlink("/etc/passwd", home / "link");
             return (home / "link").string(); }, outside.c_str() },
        { "nul", [](auto const& home) { return (home / "key").string() + std::string(1, '\0') + "x"; },
            "Private key path contains invalid characters" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The check takes only the path and finds the home by itself, so the temporary home must
        // stand before the path is made and until the check is done.
        TempHome home;
        auto outcome = ssh::validate_private_key_path(c.path(home.home()));
        if (std::string(c.error).empty())
            EXPECT_TRUE(outcome.ok()) << outcome.error();
        else
            EXPECT_EQ(outcome.ok() ? "" : outcome.error(), c.error);
    }
}

// Both the home folder and the key path have to be resolved; resolving just one would make a good
// key look as if it lay outside.
TEST(KeyPath, AHomeReachedThroughALinkHoldsItsKeys)
{
    TempHome home;
    auto const real = home.home().parent_path() / "real-home";
    std::filesystem::create_directories(real / ".ssh");
    std::ofstream(real / ".ssh" / "id") << "x";
    auto const link = home.home().parent_path() / "linked-home";
    std::filesystem::create_directory_symlink(real, link);
    // Set after TempHome is built, so that the link and not the temporary folder is the home being
    // checked.
    setenv("HOME", link.c_str(), 1);
    EXPECT_TRUE(ssh::validate_private_key_path((link / ".ssh" / "id").string()).ok());
    EXPECT_TRUE(ssh::validate_private_key_path((real / ".ssh" / "id").string()).ok());
    // A file that does not exist cannot be resolved fully, yet the link in front of it still has
    // to be.
    EXPECT_TRUE(ssh::validate_private_key_path((link / ".ssh" / "missing").string()).ok());
    EXPECT_FALSE(ssh::validate_private_key_path("/etc/passwd").ok());
}

// Opening a FIFO for reading blocks until someone opens it for writing, so the kind of file has to
// be known before an ordinary open.
TEST(KeyPath, AKeyFileThatIsNoRegularFileIsRefusedAtOnce)
{
    SshHarness harness;
    auto const fifo = harness.home().home() / ".ssh" / "fifo";
    std::filesystem::create_directories(fifo.parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto outcome = harness.call("ssh_connect", harness.key_login(Sshd::shared(), session, fifo.string()), std::chrono::seconds(20));
    // A loader stuck in open() would hold its connection for good; a writer lets it go.
    if (int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
        ::close(writer);
    // Asserted only after the writer has come and gone, since a failure here leaves the test at
    // once.
    ASSERT_TRUE(outcome.resolved) << outcome.error;
    EXPECT_EQ(outcome.value, Json({ { "error", "Cannot read key: not a regular file" } }));
}

// The path check's own text arrives unchanged, without the "Cannot read key: " that loading errors
// carry.
TEST(KeyPath, RefusalReachesTheReply)
{
    SshHarness harness;
    auto outcome = harness.call("ssh_connect", harness.key_login(Sshd::shared(), session, "/etc/ssh/ssh_host_ed25519_key"));
    EXPECT_EQ(outcome.value, Json({ { "error", "Private key path must be within the home directory" } }));
}

}
}
