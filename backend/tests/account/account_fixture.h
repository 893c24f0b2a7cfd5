#pragma once

// The account commands through a real dispatcher, in a throw-away data folder, against the
// real account service on loopback (SQLite) or a scripted peer for answers it never gives.

#include "account/account_state.h"
#include "account/api_base.h"
#include "commands/account_commands.h"
#include "support/call_command.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace vantrel::testing {

// One installation: its own data folder, made active for each call (the fixture's TempHome
// restores the environment), and one process's state and dispatcher.
class AccountApp {
public:
    explicit AccountApp(std::filesystem::path data_home)
        : m_data_home(std::move(data_home))
        , m_dispatcher(m_states)
    {
        std::filesystem::create_directories(m_data_home);
        m_states.manage(std::make_shared<account::AccountState>());
        commands::register_account_commands(m_dispatcher);
    }

    // Makes this installation's data folder the current one.
    void activate() const { setenv("XDG_DATA_HOME", m_data_home.c_str(), 1); }

    Json call(std::string const& command, Json args = nullptr)
    {
        activate();
        Json payload = Json::object();
        if (!args.is_null())
            payload["args"] = std::move(args);
        auto outcome = call_command(m_dispatcher, command, payload);
        EXPECT_TRUE(outcome.resolved) << command << ": " << outcome.error;
        return outcome.value;
    }

    Outcome call_raw(std::string const& command, Json const& payload)
    {
        activate();
        return call_command(m_dispatcher, command, payload);
    }

    account::AccountState& state() { return m_states.get<account::AccountState>(); }

private:
    std::filesystem::path m_data_home;
    StateRegistry m_states;
    ipc::Dispatcher m_dispatcher;
};

inline std::string base_url(std::uint16_t port)
{
    return "http://127.0.0.1:" + std::to_string(port) + "/account-api";
}

}
