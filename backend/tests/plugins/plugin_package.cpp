/*
 * Builds zip archives wholly in memory, so a test can hand their bytes to a command without a
 * package file on disk. make_zip turns a list of entries into archive bytes, and plugin_package
 * feeds it the text from manifest_json next to one script, index.js, which is also the main script
 * the manifest names by default.
 */
#include "plugin_package.h"

#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <deque>
#include <stdexcept>

namespace vantrel::testing {

std::string make_zip(std::vector<PackageEntry> const& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Closing the archive gives up its reference to the source. This extra one keeps the finished
    // bytes readable afterwards, until zip_source_free below gives it back.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip open failed");
    for (auto const& entry : entries) {
        zip_int64_t index;
        if (!entry.name.empty() && entry.name.back() == '/') {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // libzip copies nothing here: it reads the content when the archive is closed, so the
            // entries must live until then.
            zip_source_t* content = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), content, ZIP_FL_ENC_RAW);
        }
        if (index < 0)
            throw std::runtime_error(std::string("zip add failed: ") + zip_strerror(archive));
        // The Unix mode sits in the upper 16 bits: a symlink's 0120777 (0xA1FF) is stored as
        // 0xA1FF0000.
        if (entry.mode)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(entry.mode) << 16);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("zip close failed");
    std::string bytes;
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

Json manifest_json(std::string const& id, std::string const& version, std::string const& main)
{
    return Json { { "id", id }, { "name", "Plugin " + id }, { "version", version }, { "main", main }, { "description", "test" } };
}

std::string plugin_package(std::string const& id, std::string const& version, std::string const& code)
{
    return make_zip({ { "manifest.json", manifest_json(id, version).dump() }, { "index.js", code } });
}

}
