#pragma once

// The new executable while it downloads: a temporary file in the installed executable's folder
// (so that the final rename is atomic), removed on every path but a successful install.

#include "base/result.h"
#include "base/unique_fd.h"

#include <filesystem>

namespace vantrel::updater {

class StagedFile {
public:
    // Fails with a clear text when the folder of `target` is not writable.
    static Result<StagedFile> beside(std::filesystem::path const& target);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    ~StagedFile();

    int fd() const { return m_fd.get(); }
    std::filesystem::path const& path() const { return m_path; }

    // Makes the file durable and executable as the target was, then renames it over the target.
    Result<Unit> install();

private:
    StagedFile(std::filesystem::path target, std::filesystem::path path, UniqueFd fd);

    std::filesystem::path m_target;
    std::filesystem::path m_path;
    UniqueFd m_fd;
    bool m_installed { false };
};

}
