#pragma once

// A plugin package (a zip archive) read from memory and unpacked by our own rules: the zip
// library reads entries but checks neither their names nor their kinds.

#include "base/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace vantrel::plugins {

// Bounds that keep a hostile package from filling the disk or the memory.
struct ExtractLimits {
    std::size_t package_bytes { 64u << 20 };
    std::size_t entries { 10000 };
    std::uint64_t extracted_bytes { 256u << 20 };
};

// "package is larger than {} bytes" when `size` passes the bound.
Result<Unit> check_package_size(std::uint64_t size, ExtractLimits const& limits);

class PluginArchive {
public:
    // Fails with the zip library's text.
    static Result<PluginArchive> open(std::string bytes);

    PluginArchive(PluginArchive&&) noexcept;
    PluginArchive& operator=(PluginArchive&&) noexcept;
    ~PluginArchive();

    // The top-level "manifest.json" as text: "Missing manifest.json in plugin archive" when
    // there is none, "Cannot read manifest.json" when it is not readable UTF-8 or unpacks to
    // more than the extraction bound.
    Result<std::string> manifest_text(ExtractLimits const& limits) const;

    // Checks every entry first (a relative name that stays inside, a file or a folder, within
    // the bounds), then writes them into the existing, empty `folder`: folders made, files
    // created new without following links, their permission bits less setuid, setgid and
    // sticky. The failure text says which entry or bound was refused.
    Result<Unit> extract_to(std::filesystem::path const& folder, ExtractLimits const& limits) const;

private:
    struct Data;
    explicit PluginArchive(std::unique_ptr<Data>);
    std::unique_ptr<Data> m_data;
};

}
