#pragma once

// The local file a download writes: a new file beside the target that replaces the target
// only once it is complete and on disk. A download that fails leaves an existing file as it
// was and no partial file behind.

#include "base/result.h"
#include "base/unique_fd.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace vantrel::sftp {

class LocalTargetFile {
public:
    // Creates the file beside `target` with the permission bits of an existing target, else
    // 0666 less the file-creation mask.
    static Result<LocalTargetFile> create(std::filesystem::path target);

    LocalTargetFile(LocalTargetFile&&) noexcept;
    LocalTargetFile& operator=(LocalTargetFile&&) = delete;
    // Removes the file unless it was committed.
    ~LocalTargetFile();

    // Appends the pieces in order.
    Result<Unit> write(std::span<std::string_view const> pieces);
    // Starts writing what was written so far out to the disk, without waiting for it, once
    // enough has gathered: the flush of `commit` then has little left to do.
    void start_flush();
    // The path to write to with other means (a file copy).
    std::filesystem::path const& path() const { return m_path; }
    // Flushes it to disk and renames it over the target.
    Result<Unit> commit();

private:
    LocalTargetFile(std::filesystem::path target, std::filesystem::path path, UniqueFd file);

    std::filesystem::path m_target;
    std::filesystem::path m_path;
    UniqueFd m_file;
    bool m_committed { false };
    std::uint64_t m_written { 0 };
    std::uint64_t m_flushed { 0 };
};

// Creates the Downloads folder of the home folder when `target` lies directly in it and it is
// missing; the panel downloads there.
void create_downloads_folder_for(std::filesystem::path const& target);

}
