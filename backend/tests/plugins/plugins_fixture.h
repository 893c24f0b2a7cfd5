/*
 * Lets a test drive the plugin commands with JSON payloads and inspect the files they leave
 * behind. The constructor hands the session states to the registry and registers the commands; run
 * then sends one command and waits for its outcome, and the small wrappers build the payloads for
 * it. The path helpers point into the data folder of m_home, so a test can read or plant files
 * there between two commands.
 */
#pragma once

// The plugin commands behind a real dispatcher, as the page calls them, over a throw-away
// data folder; the SSH and SFTP commands are registered too, for sessions to run commands on.

#include "base/base64.h"
#include "commands/plugins_commands.h"
#include "commands/sftp_commands.h"
#include "commands/ssh_commands.h"
#include "sftp/sftp_state.h"
#include "ssh/ssh_state.h"
#include "support/call_command.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace vantrel::testing {

class PluginsTest : public ::testing::Test {
protected:
    PluginsTest()
        : m_dispatcher(m_states)
    {
        m_states.manage(m_ssh);
        m_states.manage(m_sftp);
        commands::register_ssh_commands(m_dispatcher);
        commands::register_sftp_commands(m_dispatcher);
        commands::register_plugins_commands(m_dispatcher);
    }

    // The resolved reply; a rejection fails the test.
    Json run(std::string const& command, Json const& payload)
    {
        auto outcome = call_command(m_dispatcher, command, payload);
        // An ASSERT cannot be used in a function that returns a value, so after a rejection the
        // test is marked failed but goes on with whatever the outcome holds.
        EXPECT_TRUE(outcome.resolved) << command << ": " << outcome.error;
        return outcome.value;
    }

    Json install_bytes(std::string const& bytes, std::optional<std::string> file_name = "p.vtplugin")
    {
        // This command takes its fields inside an "args" record, unlike toggle and read_code.
        // Passing std::nullopt leaves fileName out altogether instead of sending null.
        Json args { { "dataB64", base64_encode(bytes) } };
        if (file_name)
            args["fileName"] = *file_name;
        return run("plugins_install_from_buffer", { { "args", args } });
    }

    Json toggle(std::string const& id, bool enabled) { return run("plugins_toggle", { { "pluginId", id }, { "enabled", enabled } }); }
    Json read_code(std::string const& id) { return run("plugins_read_code", { { "pluginId", id } }); }

    std::filesystem::path store() const { return m_home.app_data() / "plugins"; }
    std::filesystem::path state_file() const { return m_home.app_data() / "plugins-state.json"; }

    // Plugin folders and staging leftovers, as names.
    std::vector<std::string> store_contents() const
    {
        std::vector<std::string> names;
        for (auto const* folder : { "plugins", "plugins-staging" }) {
            std::error_code error;
            // With the error code, a folder that does not exist yet counts as empty instead of
            // throwing.
            for (auto const& entry : std::filesystem::directory_iterator(m_home.app_data() / folder, error))
                names.push_back(std::string(folder) + "/" + entry.path().filename().string());
        }
        return names;
    }

    static std::string read_text(std::filesystem::path const& path)
    {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void write_text(std::filesystem::path const& path, std::string const& text)
    {
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so a command run next sees the
        // whole text.
        std::ofstream(path, std::ios::binary) << text;
    }

    TempHome m_home;
    // Must stay above m_dispatcher, which is constructed from it and so has to be destroyed before
    // it.
    StateRegistry m_states;
    std::shared_ptr<ssh::SshState> m_ssh { std::make_shared<ssh::SshState>() };
    std::shared_ptr<sftp::SftpState> m_sftp { std::make_shared<sftp::SftpState>() };
    ipc::Dispatcher m_dispatcher;
};

}
