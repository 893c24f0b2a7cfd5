#pragma once

// The SSH commands as the page drives them: a real dispatcher with the registered commands, a
// recording page, and a throw-away HOME and data folder (so each test makes first contact).

#include "commands/ssh_commands.h"
#include "ssh/ssh_state.h"
#include "support/call_command.h"
#include "support/recording_page.h"
#include "support/sshd_fixture.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::testing {

class SshHarness {
public:
    SshHarness()
        : m_dispatcher(m_states)
    {
        m_states.manage(m_state);
        commands::register_ssh_commands(m_dispatcher);
    }

    Outcome call(std::string const& command, Json const& payload, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        return call_command(m_dispatcher, command, payload, m_page, limit);
    }

    // Starts a call without waiting for its reply, as the terminal sends keystrokes.
    void send(std::string const& command, Json const& payload)
    {
        std::promise<Outcome> promise;
        m_unawaited.push_back(promise.get_future());
        m_dispatcher.handle(ipc::Invocation { command, payload.dump(), m_page, std::make_unique<PromiseReply>(std::move(promise)) });
    }

    // Waits for the replies of every `send`.
    std::vector<Outcome> replies()
    {
        std::vector<Outcome> outcomes;
        for (auto& future : m_unawaited)
            outcomes.push_back(future.get());
        m_unawaited.clear();
        return outcomes;
    }

    // A private key copied into the home folder, where key paths are allowed.
    std::string key_in_home(TestKey key, std::string const& name = "")
    {
        auto source = Sshd::key_file(key);
        auto target = m_home.home() / ".ssh" / (name.empty() ? source.filename().string() : name);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
        return target.string();
    }

    Json password_login(Sshd const& sshd, std::string const& session_id, std::string const& password = user_password) const
    {
        return Json { { "args",
            { { "sessionId", session_id }, { "host", sshd.host() }, { "port", sshd.port() }, { "username", password_user },
                { "authType", "password" }, { "password", password } } } };
    }

    Json key_login(Sshd const& sshd, std::string const& session_id, std::string const& key_path) const
    {
        return Json { { "args",
            { { "sessionId", session_id }, { "host", sshd.host() }, { "port", sshd.port() }, { "username", key_user },
                { "authType", "key" }, { "privateKeyPath", key_path } } } };
    }

    // Connects `session_id` as the password user; fails the test otherwise.
    void connect(Sshd const& sshd, std::string const& session_id)
    {
        auto outcome = call("ssh_connect", password_login(sshd, session_id));
        ASSERT_TRUE(outcome.resolved) << outcome.error;
        ASSERT_EQ(outcome.value, Json({ { "ok", true } }));
    }

    // A channel reference for a call.
    Json new_channel(std::shared_ptr<RecordingChannel> const& channel)
    {
        auto id = ++m_next_channel;
        m_page->add_channel(id, channel);
        return Json { { "__channel__", id } };
    }

    // Starts a shell on the session and answers its output channel, which holds back once
    // `capacity` bytes wait. The shell lets go of it once its tasks have ended.
    std::shared_ptr<RecordingChannel> shell(std::string const& session_id, Json args = Json::object(),
        std::size_t capacity = std::numeric_limits<std::size_t>::max())
    {
        auto channel = std::make_shared<RecordingChannel>(capacity);
        args["sessionId"] = session_id;
        auto outcome = call("ssh_shell", Json { { "args", args }, { "onData", new_channel(channel) } });
        EXPECT_TRUE(outcome.resolved) << outcome.error;
        EXPECT_EQ(outcome.value, Json({ { "ok", true } }));
        return channel;
    }

    void input(std::string const& session_id, std::string const& data)
    {
        send("ssh_input", Json { { "args", { { "sessionId", session_id }, { "data", data } } } });
    }

    Json exec(std::string const& session_id, std::string const& command, std::optional<std::uint64_t> timeout_ms = std::nullopt)
    {
        Json args { { "sessionId", session_id }, { "command", command } };
        if (timeout_ms)
            args["timeoutMs"] = *timeout_ms;
        auto outcome = call("ssh_exec", Json { { "args", args } });
        EXPECT_TRUE(outcome.resolved) << outcome.error;
        return outcome.value;
    }

    // A command whose input follows in a message of its own, as the page sends a long one; with
    // `input_first` the input's message goes first, as the two may meet in the backend.
    Outcome exec_with_input(std::string const& session_id, std::string const& command, std::string const& input, bool input_first = false,
        std::optional<std::uint64_t> timeout_ms = std::nullopt)
    {
        auto const id = "input-" + std::to_string(++m_input_ids);
        Json args { { "sessionId", session_id }, { "command", command } };
        if (timeout_ms)
            args["timeoutMs"] = *timeout_ms;
        auto const send_input = [&] { send("ssh_exec_input", Json { { "inputId", id }, { "stdin", input } }); };
        if (input_first)
            send_input();
        send("ssh_exec_tool", Json { { "args", args }, { "inputId", id } });
        if (!input_first)
            send_input();
        auto outcomes = replies();
        return outcomes.at(input_first ? 1 : 0);
    }

    TempHome& home() { return m_home; }
    RecordingPage& page() { return *m_page; }
    ssh::SshState& state() { return *m_state; }

private:
    TempHome m_home;
    StateRegistry m_states;
    std::shared_ptr<ssh::SshState> m_state { std::make_shared<ssh::SshState>() };
    ipc::Dispatcher m_dispatcher;
    int m_input_ids { 0 };
    std::shared_ptr<RecordingPage> m_page { std::make_shared<RecordingPage>() };
    std::vector<std::future<Outcome>> m_unawaited;
    std::uint64_t m_next_channel { 0 };
};

// Waits until the file exists or `limit` passes: a command on the server (which runs on this
// machine) marks that it has started.
inline bool file_appears(std::filesystem::path const& path, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::filesystem::exists(path);
}

// Takes the channel's text until it holds `needle` or `limit` passes; answers all it took.
inline std::string read_until(RecordingChannel& channel, std::string const& needle,
    std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    std::string text;
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (text.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        channel.wait_for_message(std::chrono::milliseconds(50));
        text += channel.take_text();
    }
    return text;
}

}
