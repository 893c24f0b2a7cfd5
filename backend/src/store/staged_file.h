#pragma once

// A new file beside a target that replaces the target only once it is complete: written, flushed
// to disk, then renamed over the target in one step. Until then the target is as it was, and a
// file that is not committed is removed, so that a failure leaves nothing half-written behind.

#include "base/result.h"
#include "base/unique_fd.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::store {

enum class StagedStep {
    // `path` is the folder.
    Create,
    // `path` is the staged file.
    Write,
    Flush,
    // `path` is the target.
    Replace,
};

struct StagedFileForm {
    // The staged file is "." + the target's name + `tag` + 16 hex digits + `suffix` (literals).
    std::string_view tag;
    std::string_view suffix;
    // Less the file-creation mask.
    mode_t creation_mode { 0666 };
    // Given to the file as it is created, whatever the mask.
    std::optional<mode_t> exact_mode;
    // The failure text of a step; without it, the system's text.
    std::function<std::string(StagedStep step, int error, std::filesystem::path const& path)> describe;
};

class StagedFile {
public:
    static Result<StagedFile> create(std::filesystem::path target, StagedFileForm form);

    StagedFile(StagedFile&&) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    // Removes the file unless it was committed.
    ~StagedFile();

    // For writing with other means (a file copy, a download into the descriptor).
    int fd() const { return m_file.get(); }
    std::filesystem::path const& path() const { return m_path; }

    // Appends the pieces in order.
    Result<Unit> write(std::span<std::string_view const> pieces);
    // Flushes to disk what is written so far, so that the flush of `commit` has little left to
    // do; may run beside `write` on another thread. Its failure must end the file: the system
    // reports a lost write once only, and the flush of `commit` would then succeed.
    Result<Unit> flush();
    // Flushes the file to disk and renames it over the target.
    Result<Unit> commit();

private:
    StagedFile(std::filesystem::path target, std::filesystem::path path, UniqueFd file, StagedFileForm form);

    std::filesystem::path m_target;
    std::filesystem::path m_path;
    UniqueFd m_file;
    StagedFileForm m_form;
    bool m_committed { false };
};

// Whether `name` is the name of a staged file of `target` in `form`.
bool is_staged_name_of(std::string_view name, std::filesystem::path const& target, StagedFileForm const& form);

// The mode of `target` when it is an existing regular file.
std::optional<mode_t> regular_file_mode(std::filesystem::path const& target);

// A rename is only durable once the folder that holds the name is on disk too. The failure
// text is the system's.
Result<Unit> sync_folder_of(std::filesystem::path const& file);

}
