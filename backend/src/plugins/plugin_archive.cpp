/*
 * Opens a zip archive held in memory, returns its manifest and unpacks it in two passes. The first
 * pass turns the entries into a plan of path components, kinds, modes and declared sizes, and
 * refuses the package before anything is written. The second walks that plan relative to an open
 * descriptor of the target folder, one component at a time, and counts the bytes that really come
 * out. A failure in the second pass leaves what was already written, so the caller has to deal
 * with a partly filled folder.
 */
#include "plugins/plugin_archive.h"

#include "base/unique_fd.h"
#include "base/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace vantrel::plugins {

namespace {

struct ZipCloser {
    // The archive is only read, so it is discarded: unlike zip_close, this has no changes to write
    // back and no failure to report.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Reads errno, so it must follow the failed call before anything else can overwrite it.
std::string system_text(std::string const& what)
{
    return what + ": " + std::strerror(errno);
}

enum class EntryKind {
    File,
    Folder,
};

// One entry as it will be written: its path components below the target and its mode.
struct PlannedEntry {
    // Position in the archive, by which write_file opens the entry again.
    zip_uint64_t index;
    std::string name;
    // Never empty, which write_file relies on when it takes back() and size() - 1.
    std::vector<std::string> components;
    EntryKind kind;
    mode_t mode;
    // Uncompressed size the archive declares; write_file refuses data beyond it.
    zip_uint64_t size;
};

// The components of a name that stays below the target folder, or nothing.
std::optional<std::vector<std::string>> safe_components(std::string_view name, EntryKind kind)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    // Only one slash is dropped: "a/b/" gives "a" and "b", while "a//" leaves "a/" and is refused
    // for its empty last component.
    if (kind == EntryKind::Folder && name.back() == '/')
        name.remove_suffix(1);
    std::vector<std::string> components;
    while (true) {
        auto slash = name.find('/');
        auto component = name.substr(0, slash);
        // Refusing ".." outright, even in "a/../b" which would stay inside, means no path has to
        // be resolved. An empty component comes from a doubled slash.
        if (component.empty() || component == "." || component == "..")
            return std::nullopt;
        components.emplace_back(component);
        if (slash == std::string_view::npos)
            return components;
        name.remove_prefix(slash + 1);
    }
}

std::string entry_label(std::string const& name)
{
    return "entry \"" + to_utf8_lossy(name) + "\"";
}

}

struct PluginArchive::Data {
    // The archive reads straight from these bytes. They are declared first so that they are
    // destroyed after it, and they live on the heap with Data so that moving a PluginArchive does
    // not change their address.
    std::string bytes;
    std::unique_ptr<zip_t, ZipCloser> archive;

    Result<std::vector<PlannedEntry>> plan(ExtractLimits const& limits) const;
    Result<Unit> write_file(int folder_fd, PlannedEntry const& entry, std::uint64_t& budget) const;
};

Result<Unit> check_package_size(std::uint64_t size, ExtractLimits const& limits)
{
    // A package of exactly the bound passes; the default is 64 << 20 = 67108864 bytes.
    if (size > limits.package_bytes)
        return fail("package is larger than " + std::to_string(limits.package_bytes) + " bytes");
    return Unit {};
}

PluginArchive::PluginArchive(std::unique_ptr<Data> data) : m_data(std::move(data)) { }
PluginArchive::PluginArchive(PluginArchive&&) noexcept = default;
PluginArchive& PluginArchive::operator=(PluginArchive&&) noexcept = default;
PluginArchive::~PluginArchive() = default;

Result<PluginArchive> PluginArchive::open(std::string bytes)
{
    auto data = std::make_unique<Data>();
    // The bytes must be in their final place before the source is made, because libzip keeps the
    // pointer instead of copying. The 0 passed below tells it not to free them.
    data->bytes = std::move(bytes);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data->bytes.data(), data->bytes.size(), 0, &error);
    if (!source) {
        // Copied before zip_error_fini, which releases the text the error owns.
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail(text);
    }
    // ZIP_CHECKCONS adds consistency checks on the archive's structure. On success the archive
    // takes over the source; on failure it still belongs to this function and is freed here.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        zip_source_free(source);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail(text);
    }
    zip_error_fini(&error);
    data->archive.reset(archive);
    return PluginArchive(std::move(data));
}

Result<std::string> PluginArchive::manifest_text(ExtractLimits const& limits) const
{
    auto* archive = m_data->archive.get();
    // Matches the whole name with its case, so "sub/manifest.json" or "Manifest.json" is not
    // found.
    auto index = zip_name_locate(archive, "manifest.json", ZIP_FL_ENC_RAW);
    if (index < 0)
        return fail("Missing manifest.json in plugin archive");
    ZipFile file(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!file)
        return fail("Missing manifest.json in plugin archive");
    std::string text;
    char chunk[16384];
    zip_int64_t got;
    while ((got = zip_fread(file.get(), chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(got));
        // Checked after each chunk, so the text passes the bound by at most one chunk of 16384
        // bytes before it is refused.
        if (text.size() > limits.extracted_bytes)
            return fail("Cannot read manifest.json");
    }
    // The loop ends with 0 at the end of the data and with a negative value on a read error.
    if (got < 0 || !is_valid_utf8(text))
        return fail("Cannot read manifest.json");
    return text;
}

Result<std::vector<PlannedEntry>> PluginArchive::Data::plan(ExtractLimits const& limits) const
{
    auto* zip = archive.get();
    auto const count = zip_get_num_entries(zip, 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.entries)
        return fail("package holds more than " + std::to_string(limits.entries) + " entries");
    std::vector<PlannedEntry> planned;
    std::uint64_t declared = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // libzip marks in `valid` which fields it filled in; name and size are needed below.
        if (zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
            return fail(zip_strerror(zip));
        std::string name = stat.name;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0)
            return fail(zip_strerror(zip));
        // Unix archives keep the file mode in the upper 16 bits: 0x81ED0000 gives 0x81ED, octal
        // 100755, a regular file with mode 0755. For other systems 0 stands for "no type and no
        // permissions recorded".
        mode_t stored = system == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
        auto const type = stored & S_IFMT;
        // Either sign is enough, since an archive without Unix modes marks a folder only by the
        // trailing slash.
        bool const folder = (!name.empty() && name.back() == '/') || type == S_IFDIR;
        if (type == S_IFLNK)
            return fail(entry_label(name) + " is a symbolic link");
        // Type 0 is accepted because nothing was recorded; devices, sockets and pipes are refused.
        if (type != 0 && type != S_IFREG && type != S_IFDIR)
            return fail(entry_label(name) + " is not a file or a folder");
        auto const kind = folder ? EntryKind::Folder : EntryKind::File;
        auto components = safe_components(name, kind);
        if (!components)
            return fail(entry_label(name) + " leads outside the plugin folder");
        // Only the permission bits: never setuid, setgid or sticky.
        mode_t const mode = (stored & 0777) ? (stored & 0777) : 0644;
        declared += stat.size;
        if (declared > limits.extracted_bytes)
            return fail("extracted contents exceed " + std::to_string(limits.extracted_bytes) + " bytes");
        planned.push_back({ index, std::move(name), std::move(*components), kind, mode, stat.size });
    }
    return planned;
}

namespace {

// The folder below `root` named by `components`, made where missing, entered without
// following links.
Result<UniqueFd> open_folder(int root, std::vector<std::string> const& components, std::size_t depth)
{
    // A duplicate, so that closing `current` leaves the caller's root open for the next entry.
    // With depth 0 it is returned as it is.
    UniqueFd current(::dup(root));
    if (!current.valid())
        return fail(system_text("dup"));
    for (std::size_t i = 0; i < depth; ++i) {
        auto const& name = components[i];
        // An existing name is fine, as several entries share folders. If it is a file or a link,
        // the openat below refuses it. Folders get 0777 less the umask, not their stored mode.
        if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
            return fail(system_text("create folder " + to_utf8_lossy(name)));
        UniqueFd next(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return fail(system_text("open folder " + to_utf8_lossy(name)));
        current = std::move(next);
    }
    return current;
}

}

Result<Unit> PluginArchive::Data::write_file(int folder_fd, PlannedEntry const& entry, std::uint64_t& budget) const
{
    // Everything but the last component is a folder: "a/b/c.txt" has depth 2, so "a" and "b" are
    // entered and "c.txt" is created in "b".
    TRY(auto parent, open_folder(folder_fd, entry.components, entry.components.size() - 1));
    // O_EXCL makes a second entry with the same path fail instead of overwriting the first.
    UniqueFd out(::openat(parent.get(), entry.components.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.mode));
    if (!out.valid())
        return fail(system_text("create " + entry_label(entry.name)));
    ZipFile file(zip_fopen_index(archive.get(), entry.index, 0));
    if (!file)
        return fail(entry_label(entry.name) + ": " + zip_strerror(archive.get()));
    char chunk[65536];
    std::uint64_t written = 0;
    zip_int64_t got;
    while ((got = zip_fread(file.get(), chunk, sizeof chunk)) > 0) {
        written += static_cast<std::uint64_t>(got);
        // The stored size was checked against the bound; data beyond it is not trusted.
        if (written > entry.size || static_cast<std::uint64_t>(got) > budget)
            return fail(entry_label(entry.name) + " holds more data than it declares");
        // Shared by reference across the entries of one extraction, so it bounds their real total.
        budget -= static_cast<std::uint64_t>(got);
        // write may take only part of the chunk, so it goes on from `done` and repeats a call
        // interrupted by a signal.
        for (zip_int64_t done = 0; done < got;) {
            auto n = ::write(out.get(), chunk + done, static_cast<std::size_t>(got - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail(system_text("write " + entry_label(entry.name)));
            done += n;
        }
    }
    if (got < 0)
        return fail(entry_label(entry.name) + ": " + zip_file_strerror(file.get()));
    // Closed explicitly because close can report a write error that no earlier write returned.
    if (!out.close())
        return fail(system_text("write " + entry_label(entry.name)));
    return Unit {};
}

Result<Unit> PluginArchive::extract_to(std::filesystem::path const& folder, ExtractLimits const& limits) const
{
    // The whole plan must succeed before the target is even opened.
    TRY(auto planned, m_data->plan(limits));
    UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.valid())
        return fail(system_text("open " + folder.string()));
    std::uint64_t budget = limits.extracted_bytes;
    for (auto const& entry : planned) {
        if (entry.kind == EntryKind::Folder) {
            // Files make their own parents, so a folder entry may come before or after its
            // contents, or be missing.
            TRY_OK(open_folder(root.get(), entry.components, entry.components.size()));
            continue;
        }
        TRY_OK(m_data->write_file(root.get(), entry, budget));
    }
    return Unit {};
}

}
