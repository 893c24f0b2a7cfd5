/*
 * Points HOME and XDG_DATA_HOME of the whole process at fresh folders while a TempHome lives, then
 * puts the old values back and deletes the folders.
 */
#include "support/temp_home.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace vantrel::testing {

namespace {

std::optional<std::string> read_env(char const* name)
{
    char const* value = std::getenv(name);
    // An unset variable stays distinct from an empty one, so that restore_env can unset it again.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore_env(char const* name, std::optional<std::string> const& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

}

std::filesystem::path make_temp_dir(std::string const& prefix)
{
    // mkdtemp replaces the six X in place, so pattern ends up holding the folder's real name.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    return pattern;
}

TempHome::TempHome()
    : m_root(make_temp_dir("vantrel-test"))
    , m_home(m_root / "home")
    , m_data_home(m_root / "data")
    , m_old_home(read_env("HOME"))
    , m_old_data_home(read_env("XDG_DATA_HOME"))
{
    std::filesystem::create_directories(m_home);
    std::filesystem::create_directories(m_data_home);
    setenv("HOME", m_home.c_str(), 1);
    setenv("XDG_DATA_HOME", m_data_home.c_str(), 1);
}

TempHome::~TempHome()
{
    restore_env("HOME", m_old_home);
    restore_env("XDG_DATA_HOME", m_old_data_home);
    // With an error code remove_all reports a failed deletion without throwing, which a destructor
    // must not do.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

}
