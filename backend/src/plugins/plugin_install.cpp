/*
 * Turns a package or an unpacked folder into an installed plugin. Each route checks its input and
 * the manifest first, then hands install_package a callback that fills a fresh staging folder.
 * That core compares versions, stages, checks the main entry, swaps the folder into the store and
 * then records the plugin state. Until the swap the installed copy is not touched, and a failure
 * while filling, checking or swapping removes the staging folder again.
 */
#include "plugins/plugin_install.h"

#include "base/base64.h"
#include "base/utf8.h"
#include "plugins/plugin_folder_copy.h"
#include "plugins/plugin_manifest.h"
#include "plugins/plugin_paths.h"
#include "plugins/plugin_state.h"
#include "store/file_read.h"
#include "store/json_text.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <system_error>

namespace vantrel::plugins {

namespace fs = std::filesystem;

namespace {

// Writes the new plugin's contents into an empty folder; a failure carries its full text.
using WriteContents = std::function<Result<Unit>(fs::path const& folder)>;

// The defaults describe a plugin that is not installed; the version also stays empty when the
// installed manifest is unreadable or has no string version.
struct Previous {
    bool existed { false };
    bool enabled { true };
    std::optional<std::string> version;
};

Previous examine_existing(fs::path const& target, std::string const& id)
{
    Previous previous;
    std::error_code error;
    // A link is examined itself, not its target, so even a dangling one counts as existing. With
    // nothing there, the state file is not consulted and a leftover entry for the id has no
    // effect.
    if (!fs::exists(fs::symlink_status(target, error)))
        return previous;
    previous.existed = true;
    auto state = read_plugin_state();
    if (auto entry = state.find(id); entry != state.end())
        previous.enabled = entry->second.enabled;
    if (auto manifest = read_manifest_file(target); manifest && manifest->is_object())
        if (auto version = manifest->find("version"); version != manifest->end() && version->is_string())
            previous.version = version->get<std::string>();
    return previous;
}

std::string random_name()
{
    std::random_device random;
    std::uniform_int_distribution<std::uint64_t> bits;
    char name[17];
    // Zero padding gives 64 random bits a fixed 16 digits, 255 becoming 00000000000000ff; the 17th
    // byte holds the terminator.
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(bits(random)));
    return name;
}

// Puts the complete `staging` folder in the place of `target`; the old contents, if any,
// are removed only after the swap.
Result<Unit> swap_in(fs::path const& staging, fs::path const& target)
{
    std::error_code error;
    if (!fs::exists(fs::symlink_status(target, error))) {
        if (::rename(staging.c_str(), target.c_str()) != 0)
            return fail(std::strerror(errno));
        return Unit {};
    }
    // The exchange needs both paths to exist and leaves no moment without a target. Afterwards the
    // staging path names the old contents, which is why that path is the one deleted.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        return fail(std::strerror(errno));
    // The new version is in place by now, so a failed deletion does not fail the install.
    fs::remove_all(staging, error);
    return Unit {};
}

Result<InstallReport> install_package(Json manifest, ManifestIdentity const& identity, WriteContents const& write_contents)
{
    TRY(auto store, plugins_dir());
    auto const target = store / identity.id;
    auto const previous = examine_existing(target, identity.id);
    // Equality goes by the parsed numbers, not the text: with 1.2.0 installed, a package of
    // version 1.2 ends here. An installed plugin without a readable version goes through the full
    // install.
    if (previous.version && compare_versions(identity.version, *previous.version) == VersionOrder::Equal) {
        InstallReport up_to_date;
        up_to_date.manifest = std::move(manifest);
        up_to_date.already_up_to_date = true;
        return up_to_date;
    }

    TRY(auto staging_root, plugins_staging_dir());
    auto const staging = staging_root / random_name();
    std::error_code error;
    // create_directory returns false without an error when the folder already exists, so a name
    // clash is refused instead of mixing two sets of contents.
    if (!fs::create_directory(staging, error))
        return fail("create plugin dir: " + (error ? error.message() : std::string("folder exists")));
    auto discard = [&] { fs::remove_all(staging, error); };
    if (auto written = write_contents(staging); !written) {
        discard();
        return fail(written.error());
    }
    // Checked on the staged files, before the swap, so that a package whose main entry is absent
    // or resolves outside its folder does not replace the installed one.
    if (!contained_regular_file(staging, identity.main)) {
        discard();
        return fail("Invalid plugin main entry: " + identity.main);
    }
    if (auto swapped = swap_in(staging, target); !swapped) {
        discard();
        return fail("install plugin: " + swapped.error());
    }

    // An upgrade keeps the on/off choice found earlier, while a plugin that had no folder starts
    // enabled; the install time is renewed in both cases.
    bool const enabled = previous.existed ? previous.enabled : true;
    TRY_OK(change_plugin_state([&](PluginStateMap& map) { map[identity.id] = PluginStateEntry { enabled, now_string() }; }));

    InstallReport report;
    report.manifest = std::move(manifest);
    report.updated = previous.existed && previous.version.has_value();
    // The updated flag guards the dereference of the old version. Going from 1.10.0 to 1.9.3 sets
    // both flags, because 9 is less than 10 in the second position.
    report.downgraded = report.updated && compare_versions(identity.version, *previous.version) == VersionOrder::Less;
    if (previous.existed)
        report.old_version = previous.version;
    return report;
}

bool has_package_extension(std::string name)
{
    // The unsigned char parameter matters: tolower is undefined for the negative values that bytes
    // above 127 can have as plain char.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.ends_with(".vtplugin");
}

// The folder itself when it holds `manifest.json`, else its one sub-folder that does.
fs::path package_root(fs::path const& folder)
{
    std::error_code error;
    if (fs::exists(folder / "manifest.json", error))
        return folder;
    std::vector<fs::path> candidates;
    fs::directory_iterator entries(folder, error);
    if (error)
        return folder;
    for (fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error)
            return folder;
        if (fs::is_directory(entries->path(), error) && fs::exists(entries->path() / "manifest.json", error))
            candidates.push_back(entries->path());
    }
    // With no candidate, or with several, none is picked: the folder itself comes back, and
    // install_from_folder then reports its missing manifest.json.
    return candidates.size() == 1 ? candidates.front() : folder;
}

Result<InstallReport> install_from_folder(fs::path const& folder)
{
    auto const root = package_root(folder);
    std::error_code error;
    if (!fs::exists(root / "manifest.json", error))
        return fail("Missing manifest.json in plugin folder");
    auto text = store::read_whole_file(root / "manifest.json");
    if (!text || !text.value() || !is_valid_utf8(*text.value()))
        return fail("Invalid manifest.json");
    auto manifest = store::read_json(*text.value());
    if (!manifest)
        return fail("Invalid manifest.json");
    TRY(auto identity, validate_manifest(manifest.value()));
    // The callback borrows root, which is still alive because install_package runs it before
    // returning.
    return install_package(manifest.take(), identity, [&](fs::path const& staging) -> Result<Unit> {
        if (auto copied = copy_dir_recursive(root, staging); !copied)
            return fail("copy plugin: " + copied.error());
        return Unit {};
    });
}

}

Result<InstallReport> install_from_path(fs::path const& path, ExtractLimits const& limits)
{
    std::error_code error;
    // Links are followed here, so a link to a folder or package is handled like its target, though
    // the extension is tested on the link's own name.
    auto const status = fs::status(path, error);
    if (error || !fs::exists(status))
        return fail("File not found");
    if (fs::is_directory(status))
        return install_from_folder(path);
    if (!has_package_extension(path.filename().string()))
        return fail("File must have .vtplugin extension");
    // Refused before it is read: a huge file would otherwise be held in memory whole.
    if (auto size = fs::file_size(path, error); !error)
        if (auto bounded = check_package_size(size, limits); !bounded)
            return fail("extract plugin: " + bounded.error());
    auto bytes = store::read_whole_file(path);
    if (!bytes)
        return fail("read file: " + bytes.error());
    if (!bytes.value())
        return fail("File not found");
    return install_from_archive(std::move(*bytes.value()), limits);
}

Result<InstallReport> install_from_buffer(std::optional<std::string> const& file_name, std::string const& data_b64, ExtractLimits const& limits)
{
    if (file_name && !has_package_extension(*file_name))
        return fail("File must have .vtplugin extension");
    // Refused before it is decoded: a huge package would otherwise be held twice over first.
    if (auto bounded = check_package_size(base64_decoded_length(data_b64), limits); !bounded)
        return fail("extract plugin: " + bounded.error());
    auto bytes = base64_decode(data_b64);
    if (!bytes)
        return fail("decode plugin bytes: not valid padded base64");
    return install_from_archive(std::move(*bytes), limits);
}

Result<InstallReport> install_from_archive(std::string bytes, ExtractLimits const& limits)
{
    if (bytes.empty())
        return fail("Empty plugin file");
    // Repeated for the real byte count, since install_from_path skips its own check when the size
    // cannot be read, and the file may have grown since.
    if (auto bounded = check_package_size(bytes.size(), limits); !bounded)
        return fail("extract plugin: " + bounded.error());
    auto archive = PluginArchive::open(std::move(bytes));
    if (!archive)
        return fail("Invalid plugin archive: " + archive.error());
    // The manifest is read out of the archive before anything is unpacked, so a bad one creates no
    // staging folder.
    TRY(auto text, archive.value().manifest_text(limits));
    auto manifest = store::read_json(text);
    if (!manifest)
        return fail("Invalid manifest.json: " + manifest.error());
    TRY(auto identity, validate_manifest(manifest.value()));
    return install_package(manifest.take(), identity, [&](fs::path const& staging) -> Result<Unit> {
        if (auto extracted = archive.value().extract_to(staging, limits); !extracted)
            return fail("extract plugin: " + extracted.error());
        return Unit {};
    });
}

}
