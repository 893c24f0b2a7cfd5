#pragma once

// A throw-away HOME and XDG_DATA_HOME for one test; both are restored afterwards.

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::testing {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(TempHome const&) = delete;
    TempHome& operator=(TempHome const&) = delete;

    std::filesystem::path const& home() const { return m_home; }
    std::filesystem::path const& data_home() const { return m_data_home; }
    // The application's data folder inside data_home().
    std::filesystem::path app_data() const { return m_data_home / "com.vantrel.app"; }

private:
    std::filesystem::path m_root;
    std::filesystem::path m_home;
    std::filesystem::path m_data_home;
    std::optional<std::string> m_old_home;
    std::optional<std::string> m_old_data_home;
};

// A fresh empty folder under the system's temporary folder.
std::filesystem::path make_temp_dir(std::string const& prefix);

}
