#pragma once

// Starts a program as a child of the application in a clean state: default signal
// handling, nothing blocked, and none of the application's descriptors beyond the three
// standard streams that the plan sets up.

#include "base/result.h"

#include <spawn.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::ssh {

enum class ChildGroup {
    NewSession,       // leads a new session, so the terminal it opens becomes its own
    NewProcessGroup,  // leads a new process group, so the group can be killed as one
};

class ChildSpawn {
public:
    explicit ChildSpawn(ChildGroup group);
    ~ChildSpawn();
    ChildSpawn(ChildSpawn const&) = delete;
    ChildSpawn& operator=(ChildSpawn const&) = delete;

    // Steps done in the child in the order they were added (the texts are copied).
    void open(int fd, std::string const& path, int flags);
    void duplicate(int from, int to);
    void change_directory(std::filesystem::path const& folder);

    // Starts `program` (looked up in PATH when it has no slash) with `arguments` (the first
    // is the program's own name) and `environment` ("NAME=value" texts). Fails with the
    // system's text.
    Result<pid_t> start(std::string const& program, std::vector<std::string> const& arguments,
        std::vector<std::string> const& environment);

private:
    posix_spawnattr_t m_attributes;
    posix_spawn_file_actions_t m_actions;
};

// The application's own environment as "NAME=value" texts.
std::vector<std::string> application_environment();

}
