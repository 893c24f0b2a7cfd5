/*
 * Decodes the attribute block of an SFTP message and tells folders and links apart by the mode in
 * it. The leading flags word says which fields follow. They come in a fixed order, so each flagged
 * one has to be consumed for the next to be found.
 */
#include "sftp/file_attributes.h"

namespace vantrel::sftp {

namespace {

constexpr std::uint32_t has_size = 0x00000001;
constexpr std::uint32_t has_uid_gid = 0x00000002;
constexpr std::uint32_t has_permissions = 0x00000004;
constexpr std::uint32_t has_times = 0x00000008;
constexpr std::uint32_t has_extended = 0x80000000;

constexpr std::uint32_t file_type_mask = 0xF000;
constexpr std::uint32_t directory_type = 0x4000;
constexpr std::uint32_t symlink_type = 0xA000;

}

bool FileAttributes::is_directory() const
{
    // Without permissions the type is unknown and both type checks answer false. For 0x41ED the
    // mask leaves 0x4000, a directory.
    return permissions && (*permissions & file_type_mask) == directory_type;
}

bool FileAttributes::is_symlink() const
{
    return permissions && (*permissions & file_type_mask) == symlink_type;
}

std::optional<FileAttributes> read_attributes(PacketReader& reader)
{
    auto flags = reader.u32();
    if (!flags)
        return std::nullopt;
    FileAttributes attributes;
    if (*flags & has_size) {
        // This tests whether a value was read, not the value itself: a size of 0 passes.
        if (!(attributes.size = reader.u64()))
            return std::nullopt;
    }
    if (*flags & has_uid_gid) {
        attributes.uid = reader.u32();
        if (!(attributes.gid = reader.u32()))
            return std::nullopt;
    }
    if (*flags & has_permissions) {
        if (!(attributes.permissions = reader.u32()))
            return std::nullopt;
    }
    if (*flags & has_times) {
        attributes.atime = reader.u32();
        if (!(attributes.mtime = reader.u32()))
            return std::nullopt;
    }
    if (*flags & has_extended) {
        auto count = reader.u32();
        if (!count)
            return std::nullopt;
        // Extended pairs are dropped but still read, so that the reader ends behind the block. A
        // count larger than the data stops at the first failed read.
        for (std::uint32_t i = 0; i < *count; ++i) {
            reader.string();
            if (!reader.string())
                return std::nullopt;
        }
    }
    return attributes;
}

void add_empty_attributes(PacketBuilder& builder)
{
    builder.add_u32(0);
}

}
