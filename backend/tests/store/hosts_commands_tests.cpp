/*
 * Tests `hosts_load` and `hosts_save` on a real hosts.json in a temporary home. A test usually
 * puts a file, link, folder or FIFO in place, calls a command through `StoreCommands`, then checks
 * the answer, the exact bytes and modes on disk and any leftovers beside the file. Loading must
 * refuse what it cannot use without touching it, while saving moves such a file aside before
 * writing the new list. Tests that need another user or several processes run the commands in
 * child processes, which hand their result back as text.
 */
#include "store_test_support.h"
#include "support/temp_home.h"

#include <set>
#include <thread>

namespace vantrel::testing {
namespace {

class HostsCommands : public ::testing::Test {
protected:
    std::filesystem::path hosts_file() const { return m_home.app_data() / "hosts.json"; }

    // Writes the bytes directly, without the save command, so a test can plant content that a save
    // would never produce.
    void put_file(std::string_view content)
    {
        std::filesystem::create_directories(m_home.app_data());
        write_bytes(hosts_file(), content);
    }

    TempHome m_home;
    StoreCommands m_commands;
};

TEST_F(HostsCommands, LoadAnswersAnEmptyListBeforeTheFirstSave)
{
    auto loaded = m_commands.call("hosts_load", Json::object());
    ASSERT_TRUE(loaded.resolved) << loaded.error;
    EXPECT_EQ(loaded.value, Json::array());
    // Loading creates the app's folder but no hosts.json: an absent file simply counts as an empty
    // list.
    EXPECT_TRUE(std::filesystem::is_directory(m_home.app_data()));
    EXPECT_FALSE(std::filesystem::exists(hosts_file()));
}

TEST_F(HostsCommands, LoadAnswersTheListTheFileHolds)
{
    // Only the outer list is required: spaces around it are fine, and its entries need not be
    // objects.
    for (std::string text : { " [ {\"id\": \"x\"} ]\n", "[]", "[42, \"any entry\"]" }) {
        put_file(text);
        auto loaded = m_commands.call("hosts_load", Json::object());
        ASSERT_TRUE(loaded.resolved) << loaded.error;
        EXPECT_EQ(loaded.value, Json::parse(text));
    }
}

TEST_F(HostsCommands, LoadRejectsFilesItCannotUse)
{
    struct Case {
        std::string content;
        std::string error;
    };
    Case const cases[] = {
        { "", "parse hosts.json: EOF while parsing a value at line 1 column 0" },
        { "[\n  {\"id\": 1},\n]", "parse hosts.json: trailing comma at line 3 column 1" },
        { "[] []", "parse hosts.json: trailing characters at line 1 column 4" },
        // Answering [] here would let the page save back only the local host.
        { "[\"caf\xe9\"]", "read hosts.json: the file is not valid UTF-8 text" },
        // Valid JSON, but no list of hosts: as unusable, and as much the user's.
        { "{\"hosts\":1}", "read hosts.json: the file does not hold a list" },
        { "42", "read hosts.json: the file does not hold a list" },
        { "null", "read hosts.json: the file does not hold a list" },
    };
    for (auto const& entry : cases) {
        put_file(entry.content);
        auto loaded = m_commands.call("hosts_load", Json::object());
        EXPECT_FALSE(loaded.resolved);
        EXPECT_EQ(loaded.error, entry.error);
        // A refusing load must not repair, move or empty the file, since it may be the user's only
        // copy.
        EXPECT_EQ(read_bytes(hosts_file()), entry.content) << "the file is left as it was";
    }
}

TEST_F(HostsCommands, LoadRejectsAFileThatCannotBeRead)
{
    // The path itself becomes a folder, so the failure comes from reading and not from a missing
    // file.
    std::filesystem::create_directories(hosts_file());
    auto loaded = m_commands.call("hosts_load", Json::object());
    EXPECT_FALSE(loaded.resolved);
    EXPECT_EQ(loaded.error, "read hosts.json: Is a directory");
}

// A FIFO in the file's place is refused at once; opening it for reading would wait forever
// for a writer. The child's alarm turns such a wait into a failure.
TEST_F(HostsCommands, LoadRefusesAFifoWithoutBlocking)
{
    std::filesystem::create_directories(m_home.app_data());
    ASSERT_EQ(::mkfifo(hosts_file().c_str(), 0600), 0);
    // The commands are built inside the child, and only the error text crosses back to the parent.
    auto answer = run_in_child([] {
        ::alarm(20);
        StoreCommands commands;
        return commands.call("hosts_load", Json::object()).error;
    });
    EXPECT_EQ(answer, "read hosts.json: not a regular file");
}

// Root reads every file, so the reader gives up root first.
TEST_F(HostsCommands, LoadRejectsAFileWithoutReadPermission)
{
    put_file("[{\"id\": \"kept\"}]");
    ::chmod(hosts_file().c_str(), 0600);
    // The other user must be able to reach the file, otherwise the refusal could come from a
    // folder above it rather than from the file's own mode 0600.
    open_folder_chain(m_home.app_data());
    // The change of user happens in a child, so the test process keeps its rights for the checks
    // and the cleanup.
    std::string error = run_in_child([] {
        if (!become_user(nobody_uid(), nobody_uid()))
            return std::string("could not drop privileges");
        StoreCommands commands;
        auto loaded = commands.call("hosts_load", Json::object());
        // An unexpected success returns its content as text, so the comparison below fails and
        // shows what was read.
        return loaded.resolved ? "resolved with " + loaded.value.dump() : loaded.error;
    });
    EXPECT_EQ(error, "read hosts.json: Permission denied");
}

TEST_F(HostsCommands, AFolderThatCannotBeCreatedFailsBothCommands)
{
    // A plain file at the folder's path blocks its creation, for root as well. Both commands need
    // the folder, so both must give the same error.
    write_bytes(m_home.app_data(), "a file where the folder belongs");
    for (auto [command, payload] : { std::pair { "hosts_load", Json::object() }, { "hosts_save", Json { { "hosts", Json::array() } } } }) {
        auto answer = m_commands.call(command, payload);
        EXPECT_FALSE(answer.resolved);
        EXPECT_EQ(answer.error, "create app data dir: Not a directory") << command;
    }
}

TEST_F(HostsCommands, SaveWritesPrettySortedJsonWithoutFinalNewline)
{
    struct Case {
        Json hosts;
        std::string bytes;
    };
    // Covers the layout in detail: two spaces per level, keys sorted inside nested objects too,
    // and empty lists and objects kept on one line. In the last case the tab and the control
    // character become escapes, while the accented letter stays as UTF-8.
    Case const cases[] = {
        { Json::array(), "[]" },
        { Json::parse(R"([{"username":"alice","port":22,"name":"web","id":"h1","hostname":"10.0.0.5","authType":"key",
              "privateKeyPath":"/k","agentForwarding":true,"tags":["a"],"environmentVariables":[{"value":"1","key":"X"}]}])"),
            "[\n"
            "  {\n"
            "    \"agentForwarding\": true,\n"
            "    \"authType\": \"key\",\n"
            "    \"environmentVariables\": [\n"
            "      {\n"
            "        \"key\": \"X\",\n"
            "        \"value\": \"1\"\n"
            "      }\n"
            "    ],\n"
            "    \"hostname\": \"10.0.0.5\",\n"
            "    \"id\": \"h1\",\n"
            "    \"name\": \"web\",\n"
            "    \"port\": 22,\n"
            "    \"privateKeyPath\": \"/k\",\n"
            "    \"tags\": [\n"
            "      \"a\"\n"
            "    ],\n"
            "    \"username\": \"alice\"\n"
            "  }\n"
            "]" },
        { Json::array({ Json { { "name", "tab\there\x01 caf\u00e9" }, { "tags", Json::array() }, { "x", Json::object() } } }),
            "[\n  {\n    \"name\": \"tab\\there\\u0001 caf\u00e9\",\n    \"tags\": [],\n    \"x\": {}\n  }\n]" },
    };
    for (auto const& entry : cases) {
        auto saved = m_commands.call("hosts_save", Json { { "hosts", entry.hosts } });
        ASSERT_TRUE(saved.resolved) << saved.error;
        EXPECT_EQ(saved.value, nullptr);
        EXPECT_EQ(read_bytes(hosts_file()), entry.bytes);
        auto loaded = m_commands.call("hosts_load", Json::object());
        EXPECT_EQ(loaded.value, entry.hosts);
    }
    // `umask` can only be read by setting it, so it is set to 0 and put back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // The first save created the file and the later ones kept its mode, so it still shows the
    // creation mode: with a mask of 022, 0644.
    EXPECT_EQ(mode_of(hosts_file()), 0666 & ~mask);
}

TEST_F(HostsCommands, SaveKeepsTheModeOfAnExistingFile)
{
    // None of these equals 0644, the mode a new file gets under the common mask 022, so a
    // replacement that forgets the old mode is noticed.
    for (mode_t mode : { 0600, 0640, 0604 }) {
        put_file("[]");
        ::chmod(hosts_file().c_str(), mode);
        ASSERT_TRUE(m_commands.call("hosts_save", Json { { "hosts", Json::array({ 1 }) } }).resolved);
        EXPECT_EQ(mode_of(hosts_file()), mode);
        EXPECT_EQ(read_bytes(hosts_file()), "[\n  1\n]");
    }
}

// A hosts.json that is a symbolic link stays one: the save replaces its target, atomically in
// the target's own folder, and keeps the target's mode.
TEST_F(HostsCommands, SaveWritesThroughASymbolicLink)
{
    auto const elsewhere = m_home.home() / "synced";
    struct Case {
        char const* name;
        std::filesystem::path link_target;
        std::filesystem::path file;
        bool exists;
    };
    // The relative target is resolved from the folder of hosts.json, not from the working
    // directory. The dangling link points to a file that does not exist yet, and the save must
    // create it there.
    Case const cases[] = {
        { "absolute", elsewhere / "hosts.json", elsewhere / "hosts.json", true },
        { "relative", "../../home/synced/hosts.json", elsewhere / "hosts.json", true },
        { "a link to a link", m_home.home() / "second-link", elsewhere / "hosts.json", true },
        { "dangling", elsewhere / "new.json", elsewhere / "new.json", false },
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::filesystem::remove_all(elsewhere);
        std::filesystem::remove(m_home.home() / "second-link");
        std::filesystem::create_directories(elsewhere);
        std::filesystem::create_directories(m_home.app_data());
        // `remove` takes away the link itself and not its target; a link left from the previous
        // case would make `create_symlink` fail.
        std::filesystem::remove(hosts_file());
        if (entry.exists) {
            write_bytes(elsewhere / "hosts.json", "[\"old\"]");
            ::chmod((elsewhere / "hosts.json").c_str(), 0600);
        }
        // This link is made in every round, but only the case of a link to a link goes through it.
        std::filesystem::create_symlink(elsewhere / "hosts.json", m_home.home() / "second-link");
        std::filesystem::create_symlink(entry.link_target, hosts_file());

        auto saved = m_commands.call("hosts_save", Json { { "hosts", Json::array({ "new" }) } });
        ASSERT_TRUE(saved.resolved) << saved.error;
        EXPECT_TRUE(std::filesystem::is_symlink(hosts_file()));
        // The link must keep its text as written, so a relative one is not turned into an absolute
        // one.
        EXPECT_EQ(std::filesystem::read_symlink(hosts_file()), entry.link_target);
        EXPECT_EQ(read_bytes(entry.file), "[\n  \"new\"\n]");
        if (entry.exists) {
            EXPECT_EQ(mode_of(entry.file), 0600u);
        }
        EXPECT_EQ(m_commands.call("hosts_load", Json::object()).value, Json::array({ "new" }));
        // The dot prefix catches any hidden file, so neither a temporary file nor a lock may stay
        // in the target's folder.
        EXPECT_TRUE(files_starting_with(elsewhere, ".").empty());
        EXPECT_TRUE(files_starting_with(m_home.app_data(), ".hosts.json.tmp").empty());
    }
}

TEST_F(HostsCommands, SaveWithoutHostsRejectsAndLeavesTheFileUntouched)
{
    put_file("[{\"id\": \"kept\"}]");
    auto saved = m_commands.call("hosts_save", Json::object());
    EXPECT_FALSE(saved.resolved);
    EXPECT_EQ(saved.error, "invalid args `hosts` for command `hosts_save`: command hosts_save missing required key hosts");
    // The check reads the raw bytes: even a rewrite of the same list would show, since a save uses
    // the indented layout.
    EXPECT_EQ(read_bytes(hosts_file()), "[{\"id\": \"kept\"}]");
}

// Root writes everywhere, so the writer gives up root for a folder it may not write to.
TEST_F(HostsCommands, SaveReportsAWriteFailureAndLeavesNoTemporaryFile)
{
    put_file("[]");
    // This load runs before the change of user so that the lock file exists. It is then opened to
    // everybody, because the expected error is about writing hosts.json and not about taking the
    // lock.
    ASSERT_TRUE(m_commands.call("hosts_load", Json::object()).resolved);
    ::chmod((m_home.app_data() / ".hosts.json.lock").c_str(), 0666);
    open_folder_chain(m_home.app_data());
    std::string error = run_in_child([] {
        if (!become_user(nobody_uid(), nobody_uid()))
            return std::string("could not drop privileges");
        StoreCommands commands;
        return commands.call("hosts_save", Json { { "hosts", Json::array({ 1 }) } }).error;
    });
    EXPECT_EQ(error, "write hosts.json: Permission denied");
    // The old list is still complete, so the failure came before anything replaced it.
    EXPECT_EQ(read_bytes(hosts_file()), "[]");
    EXPECT_TRUE(files_starting_with(m_home.app_data(), ".hosts.json.tmp").empty());
}

// A file that hosts_load refuses still holds the user's hosts: the next save moves it aside
// (whatever it is) before it writes the new list.
TEST_F(HostsCommands, SaveKeepsAFileItCannotReadAside)
{
    struct Case {
        char const* name;
        // Gets the path of hosts.json in a fresh, empty folder and puts something unusable there.
        std::function<void(std::filesystem::path const&)> damage;
    };
    Case const cases[] = {
        { "not JSON", [](auto& file) { write_bytes(file, "[{\"id\": \"h1\","); } },
        { "not UTF-8", [](auto& file) { write_bytes(file, "[\"caf\xe9\"]"); } },
        { "not a list", [](auto& file) { write_bytes(file, "{\"hosts\":1}"); } },
        { "a FIFO", [](auto& file) { ::mkfifo(file.c_str(), 0600); } },
        { "a folder", [](auto& file) { std::filesystem::create_directories(file / "inside"); } },
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each case starts from an empty folder, so exactly one kept file is expected and it must
        // be this round's.
        std::filesystem::remove_all(m_home.app_data());
        std::filesystem::create_directories(m_home.app_data());
        entry.damage(hosts_file());
        // `symlink_status` looks at the entry without opening it. The content is only read from
        // regular files, because reading a FIFO would wait for a writer.
        auto const before = std::filesystem::symlink_status(hosts_file()).type();
        std::string const content = before == std::filesystem::file_type::regular ? read_bytes(hosts_file()) : "";

        auto saved = m_commands.call("hosts_save", Json { { "hosts", Json::array({ "new" }) } });
        ASSERT_TRUE(saved.resolved) << saved.error;
        EXPECT_EQ(read_bytes(hosts_file()), "[\n  \"new\"\n]");
        auto kept = files_starting_with(m_home.app_data(), "hosts.json.unreadable-");
        ASSERT_EQ(kept.size(), 1u);
        // The entry must be kept as what it was: a FIFO stays a FIFO and a folder a folder, with
        // no attempt to copy content.
        EXPECT_EQ(std::filesystem::symlink_status(kept.front()).type(), before);
        if (before == std::filesystem::file_type::regular) {
            EXPECT_EQ(read_bytes(kept.front()), content);
        }
    }
}

// Two app processes saving over the same damaged file: it is kept aside exactly once and
// neither save fails, since each check-move-write holds the file lock.
TEST_F(HostsCommands, TwoProcessesSavingOverADamagedFileKeepItOnce)
{
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        // Each round has its own text, so every kept copy can be traced to the round that damaged
        // the file.
        put_file("damaged " + std::to_string(round));
        // Whichever process comes second finds the first one's valid list and must replace it
        // without moving it aside.
        auto answers = run_together_in_children(2, [](int process) {
            StoreCommands commands;
            auto saved = commands.call("hosts_save", Json { { "hosts", Json::array({ process }) } });
            return saved.resolved ? std::string() : saved.error;
        });
        // Each child answers with an empty text on success, so a failed save shows its error
        // message here.
        EXPECT_EQ(answers, std::vector<std::string>(2, "")) << "round " << round;
    }
    // A multiset also counts repeats: if round 3 were kept twice, `damaged 3` would appear twice
    // and the comparison would fail, while a plain set would hide it.
    std::multiset<std::string> kept;
    for (auto const& file : files_starting_with(m_home.app_data(), "hosts.json.unreadable-"))
        kept.insert(read_bytes(file));
    std::multiset<std::string> damaged;
    for (int round = 0; round < rounds; ++round)
        damaged.insert("damaged " + std::to_string(round));
    EXPECT_EQ(kept, damaged);
}

TEST_F(HostsCommands, ConcurrentSavesLeaveOneWholeList)
{
    constexpr int writers = 400;
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i) {
        threads.emplace_back([i] {
            // The id and the port carry the same number, so a list mixed from two writers can be
            // recognised below.
            EXPECT_TRUE(store::save_hosts(Json::array({ Json { { "id", "host-" + std::to_string(i) }, { "port", i } } })).ok());
        });
    }
    for (auto& thread : threads)
        thread.join();
    auto loaded = m_commands.call("hosts_load", Json::object());
    ASSERT_TRUE(loaded.resolved) << loaded.error;
    // Each save replaces the whole list, so one entry remains. Which writer comes last is open,
    // and the test does not depend on it.
    ASSERT_EQ(loaded.value.size(), 1u);
    EXPECT_EQ(loaded.value[0]["id"], "host-" + std::to_string(loaded.value[0]["port"].get<int>()));
    EXPECT_TRUE(files_starting_with(m_home.app_data(), ".hosts.json.tmp").empty());
}

}
}
