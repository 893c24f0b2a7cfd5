/*
 * Prepares and starts child processes through posix_spawn. The constructor fixes signal handling
 * and process grouping, the middle calls queue descriptor and directory actions, and start runs
 * them in the child in the order they were queued before executing the program.
 */
#include "ssh/child_spawn.h"

#include <csignal>
#include <system_error>

extern char** environ;

namespace vantrel::ssh {

namespace {

// The pointers borrow the strings' storage, so the vector passed in must outlive the result and
// stay unmodified; the trailing null ends the array for the spawn call.
std::vector<char*> pointers_to(std::vector<std::string> const& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string const& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}

ChildSpawn::ChildSpawn(ChildGroup group)
{
    posix_spawnattr_init(&m_attributes);
    posix_spawn_file_actions_init(&m_actions);

    // Signals the application ignores or blocks must not stay ignored or blocked in the child.
    sigset_t all;
    sigfillset(&all);
    // The dispositions of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set
    // to reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&m_attributes, &all);
    posix_spawnattr_setsigmask(&m_attributes, &none);

    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (group == ChildGroup::NewSession) {
        // A session leader already leads a new process group, so no group is requested here.
        flags |= POSIX_SPAWN_SETSID;
    } else {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means the child's own pid becomes its group id, letting the child and its
        // descendants in that group be signalled together.
        posix_spawnattr_setpgroup(&m_attributes, 0);
    }
    // The signal sets and the group take effect only through these flags.
    posix_spawnattr_setflags(&m_attributes, flags);
}

ChildSpawn::~ChildSpawn()
{
    posix_spawn_file_actions_destroy(&m_actions);
    posix_spawnattr_destroy(&m_attributes);
}

void ChildSpawn::open(int fd, std::string const& path, int flags)
{
    posix_spawn_file_actions_addopen(&m_actions, fd, path.c_str(), flags, 0);
}

void ChildSpawn::duplicate(int from, int to)
{
    posix_spawn_file_actions_adddup2(&m_actions, from, to);
}

void ChildSpawn::change_directory(std::filesystem::path const& folder)
{
    // Relative paths in actions queued after this one resolve against the new folder.
    posix_spawn_file_actions_addchdir_np(&m_actions, folder.c_str());
}

Result<pid_t> ChildSpawn::start(std::string const& program, std::vector<std::string> const& arguments,
    std::vector<std::string> const& environment)
{
    // Descriptors the application opened without close-on-exec stay out of the child.
    posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
    std::vector<char*> argv = pointers_to(arguments);
    std::vector<char*> envp = pointers_to(environment);
    pid_t pid = -1;
    // The error number is the return value, not errno, and a program name without a slash is
    // searched for in PATH.
    int error = posix_spawnp(&pid, program.c_str(), &m_actions, &m_attributes, argv.data(), envp.data());
    if (error != 0)
        return fail(std::generic_category().message(error));
    return pid;
}

std::vector<std::string> application_environment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    return environment;
}

}
