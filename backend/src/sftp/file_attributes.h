#pragma once

// The attributes of a file as SFTP version 3 carries them; each may be absent.

#include "sftp/sftp_protocol.h"

#include <cstdint>
#include <optional>

namespace vantrel::sftp {

struct FileAttributes {
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> uid;
    std::optional<std::uint32_t> gid;
    std::optional<std::uint32_t> permissions;
    std::optional<std::uint32_t> atime;
    std::optional<std::uint32_t> mtime;

    bool is_directory() const;
    bool is_symlink() const;
};

// Reads the attributes at the reader's position; nothing when the message is cut short.
std::optional<FileAttributes> read_attributes(PacketReader&);

// The empty attribute block (flags 0) that requests send when they set nothing.
void add_empty_attributes(PacketBuilder&);

}
