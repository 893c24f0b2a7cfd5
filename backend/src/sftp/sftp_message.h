#pragma once

// One message received from the server and the decoding of each kind of reply.

#include "base/result.h"
#include "sftp/file_attributes.h"
#include "sftp/sftp_protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::sftp {

// The bytes of one message after its length field: type, request id, fields.
struct Message {
    std::string bytes;

    MessageType type() const { return static_cast<MessageType>(static_cast<unsigned char>(bytes[0])); }
    // The reader placed after the type and the request id.
    PacketReader fields() const;
};

// The request id of a reply; nothing when the message is too short to carry one.
std::optional<std::uint32_t> reply_id(Message const&);

struct DirectoryEntry {
    std::string name;
    FileAttributes attributes;
};

// The bytes of one DATA reply, kept inside the message they came in; empty at the end of
// the file.
struct DataChunk {
    std::string message;
    std::size_t offset { 0 };
    std::size_t length { 0 };

    std::string_view bytes() const { return std::string_view(message).substr(offset, length); }
    bool empty() const { return length == 0; }
};

// Each decoder turns a STATUS that is not OK into its failure text.
Result<Unit> status_reply(Message const&);
Result<std::string> handle_reply(Message const&);
Result<FileAttributes> attributes_reply(Message const&);
// A folder's next entries, or nothing once READDIR reports the end.
Result<std::optional<std::vector<DirectoryEntry>>> name_reply(Message const&);
// A file's next bytes, or an empty chunk once READ reports the end.
Result<DataChunk> data_reply(Message&&);

}
