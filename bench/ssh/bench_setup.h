#pragma once

// What the SSH benchmarks share: a fixture sshd, a throw-away HOME holding a test key, the
// same key for OpenSSH's `ssh`, and a way to run our coroutines from a plain main.

#include "base/runtime.h"
#include "ssh/connect_and_authenticate.h"
#include "support/sshd_fixture.h"
#include "support/temp_home.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::bench {

using Clock = std::chrono::steady_clock;

// co_spawn wants a result it can default-construct; Result<T> has none.
template<typename T>
asio::awaitable<std::optional<T>> as_optional(asio::awaitable<T> task)
{
    co_return co_await std::move(task);
}

template<typename T>
T run_task(asio::awaitable<T> task)
{
    return std::move(*asio::co_spawn(runtime(), as_optional(std::move(task)), asio::use_future).get());
}

inline double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

// A client set up for one fixture server: our side and OpenSSH's side use the same key.
class BenchClient {
public:
    explicit BenchClient(testing::Sshd const& sshd)
        : m_sshd(sshd)
        , m_key(m_home.home() / "id_ed25519")
    {
        std::filesystem::copy_file(testing::Sshd::key_file(testing::TestKey::Ed25519), m_key);
    }

    asio::awaitable<Result<std::shared_ptr<ssh::Connection>>> connect() const
    {
        ssh::ConnectRequest request { m_sshd.host(), m_sshd.port(), testing::key_user, "key", std::nullopt, m_key.string(), std::nullopt, 10 };
        return ssh::connect_and_authenticate(std::move(request));
    }

    // OpenSSH's client with the same key and no host-key prompt, running `command` remotely.
    std::string openssh(std::string const& options, std::string const& command) const
    {
        return "ssh -q -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -F /dev/null -i '"
            + m_key.string() + "' -p " + std::to_string(m_sshd.port()) + " " + options + " " + testing::key_user + "@"
            + m_sshd.host() + " '" + command + "'";
    }

private:
    testing::Sshd const& m_sshd;
    testing::TempHome m_home;
    std::filesystem::path m_key;
};

inline double time_shell(std::string const& command)
{
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "reference command failed: %s\n", command.c_str());
    return seconds_since(start);
}

}
