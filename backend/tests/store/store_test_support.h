#pragma once

// What the tests of the store share: file helpers, the commands behind a real dispatcher,
// and forked children for what one process cannot show on its own (lost privileges, a kill
// in the middle of a write).

#include "base/state_registry.h"
#include "commands/store_commands.h"
#include "commands/util_commands.h"
#include "ipc/dispatcher.h"
#include "base/json.h"
#include "store/aes_gcm.h"
#include "store/hosts_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vantrel::testing {

inline std::string read_bytes(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void write_bytes(std::filesystem::path const& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline mode_t mode_of(std::filesystem::path const& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Names in `folder` that start with `prefix`.
inline std::vector<std::filesystem::path> files_starting_with(std::filesystem::path const& folder, std::string const& prefix)
{
    std::vector<std::filesystem::path> found;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix))
            found.push_back(entry.path());
    }
    return found;
}

// Decrypts a secrets.enc image by its documented layout (nonce, ciphertext, tag).
inline std::optional<std::string> open_store_image(std::string const& key, std::string const& image)
{
    if (image.size() < store::gcm_nonce_size + store::gcm_tag_size)
        return std::nullopt;
    return store::aes256_gcm_open(key, image.substr(0, store::gcm_nonce_size), image.substr(store::gcm_nonce_size));
}

struct Outcome {
    bool resolved { false };
    Json value;
    std::string error;
};

class RecordingReply : public ipc::Reply {
public:
    explicit RecordingReply(std::shared_ptr<std::optional<Outcome>> outcome) : m_outcome(std::move(outcome)) { }
    void resolve(Json value) override { m_outcome->emplace(Outcome { true, std::move(value), {} }); }
    void reject(std::string message) override { m_outcome->emplace(Outcome { false, nullptr, std::move(message) }); }

private:
    std::shared_ptr<std::optional<Outcome>> m_outcome;
};

// The store's commands and the utility commands (which share the home-folder rule) behind a
// real dispatcher; every call here is synchronous.
class StoreCommands {
public:
    StoreCommands()
    {
        commands::register_store_commands(m_dispatcher);
        commands::register_util_commands(m_dispatcher);
    }

    Outcome call(std::string command, Json const& payload)
    {
        auto outcome = std::make_shared<std::optional<Outcome>>();
        m_dispatcher.handle(ipc::Invocation { std::move(command), payload.dump(), nullptr, std::make_unique<RecordingReply>(outcome) });
        EXPECT_TRUE(outcome->has_value()) << "a synchronous command answers before handle() returns";
        return outcome->value_or(Outcome {});
    }

private:
    StateRegistry m_states;
    ipc::Dispatcher m_dispatcher { m_states };
};

// Runs `body` in a forked child and answers the text it returned.
inline std::string run_in_child(std::function<std::string()> const& body)
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        throw std::runtime_error("pipe");
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::string text = body();
        (void)!::write(pipe_ends[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return text;
}

// Runs `body(0)` ... `body(count - 1)` in forked children that start together, as separate
// app processes on one data folder would; answers the text each returned.
inline std::vector<std::string> run_together_in_children(int count, std::function<std::string(int)> const& body)
{
    int start[2];
    if (::pipe(start) != 0)
        throw std::runtime_error("pipe");
    std::vector<std::pair<pid_t, int>> children;
    for (int index = 0; index < count; ++index) {
        int answer[2];
        if (::pipe(answer) != 0)
            throw std::runtime_error("pipe");
        pid_t child = ::fork();
        if (child == 0) {
            ::close(start[1]);
            ::close(answer[0]);
            char go;
            // The parent closing its end releases every child at once.
            (void)!::read(start[0], &go, 1);
            std::string text = body(index);
            (void)!::write(answer[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(answer[1]);
        children.emplace_back(child, answer[0]);
    }
    ::close(start[0]);
    ::close(start[1]);
    std::vector<std::string> answers;
    for (auto [child, answer] : children) {
        std::string text;
        char buffer[4096];
        ssize_t length;
        while ((length = ::read(answer, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(length));
        ::close(answer);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        answers.push_back(std::move(text));
    }
    return answers;
}

// In a child: gives up root for `uid`, so that file permissions apply again.
inline bool become_user(uid_t uid, gid_t gid)
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

inline uid_t nobody_uid()
{
    passwd const* entry = ::getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

// A user id without an entry in the password database: a user with no home folder at all.
inline uid_t unlisted_uid()
{
    uid_t uid = 48213;
    while (::getpwuid(uid))
        ++uid;
    return uid;
}

// Lets another user walk into the test's folders (mkdtemp makes them owner-only).
inline void open_folder_chain(std::filesystem::path const& deepest)
{
    for (auto path = deepest; path.has_relative_path() && path != std::filesystem::temp_directory_path(); path = path.parent_path())
        ::chmod(path.c_str(), 0755);
}

}
