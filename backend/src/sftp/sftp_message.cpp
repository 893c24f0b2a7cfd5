/*
 * Turns one raw server reply into the typed result its request expects, or into a failure. Each
 * decoder first looks at the type byte, because a server may answer with a STATUS instead of the
 * expected kind, and only then reads the fields in wire order through a `PacketReader`. A field
 * that cannot be read ends the decoding with a "cut short" failure, so no partial result gets out.
 * The decoders keep no state between calls, but they need a message that holds its full header,
 * which `reply_id` can check beforehand.
 */
#include "sftp/sftp_message.h"

namespace vantrel::sftp {

namespace {

// One type byte and a four-byte request id; the length field is already stripped.
constexpr std::size_t header_length = 5;

struct Status {
    std::uint32_t code;
    std::string message;
};

// Only a missing code gives nothing; a missing message becomes an empty text.
std::optional<Status> read_status(Message const& reply)
{
    auto reader = reply.fields();
    auto code = reader.u32();
    if (!code)
        return std::nullopt;
    // Version 3 servers add a message and a language tag; be lenient when they are missing.
    auto message = reader.string();
    return Status { *code, message ? std::string(*message) : std::string() };
}

Failure unexpected(Message const& reply)
{
    return bad_message("unexpected reply of type " + std::to_string(static_cast<int>(reply.type())));
}

// A STATUS reply in place of the expected one: its failure, or a broken message.
Failure status_failure(Message const& reply)
{
    auto status = read_status(reply);
    if (!status)
        return bad_message("status reply cut short");
    // OK carries none of the data the caller asked for, so it counts as a failure here, unlike in
    // `status_reply`.
    if (status->code == static_cast<std::uint32_t>(StatusCode::Ok))
        return unexpected(reply);
    return fail(status_text(status->code, status->message));
}

// A status too short to hold a code gives false, so callers go on to `status_failure`, which
// reports it as cut short.
bool is_end_of_file(Message const& reply)
{
    auto status = read_status(reply);
    return status && status->code == static_cast<std::uint32_t>(StatusCode::Eof);
}

}

PacketReader Message::fields() const
{
    PacketReader reader(bytes);
    reader.u8();
    reader.u32();
    return reader;
}

std::optional<std::uint32_t> reply_id(Message const& reply)
{
    if (reply.bytes.size() < header_length)
        return std::nullopt;
    PacketReader reader(reply.bytes);
    reader.u8();
    return reader.u32();
}

Result<Unit> status_reply(Message const& reply)
{
    if (reply.type() != MessageType::Status)
        return unexpected(reply);
    auto status = read_status(reply);
    if (!status)
        return bad_message("status reply cut short");
    if (status->code != static_cast<std::uint32_t>(StatusCode::Ok))
        return fail(status_text(status->code, status->message));
    return Unit {};
}

Result<std::string> handle_reply(Message const& reply)
{
    if (reply.type() == MessageType::Status)
        return status_failure(reply);
    if (reply.type() != MessageType::Handle)
        return unexpected(reply);
    auto reader = reply.fields();
    auto handle = reader.string();
    if (!handle)
        return bad_message("handle reply cut short");
    return std::string(*handle);
}

Result<FileAttributes> attributes_reply(Message const& reply)
{
    if (reply.type() == MessageType::Status)
        return status_failure(reply);
    if (reply.type() != MessageType::Attrs)
        return unexpected(reply);
    auto reader = reply.fields();
    auto attributes = read_attributes(reader);
    if (!attributes)
        return bad_message("attributes reply cut short");
    return *attributes;
}

// An empty optional means the listing has ended, while a vector without entries is still a normal
// batch.
Result<std::optional<std::vector<DirectoryEntry>>> name_reply(Message const& reply)
{
    if (reply.type() == MessageType::Status) {
        if (is_end_of_file(reply))
            return std::optional<std::vector<DirectoryEntry>>();
        return status_failure(reply);
    }
    if (reply.type() != MessageType::Name)
        return unexpected(reply);
    auto reader = reply.fields();
    auto count = reader.u32();
    if (!count)
        return bad_message("name reply cut short");
    std::vector<DirectoryEntry> entries;
    // Each entry takes at least 12 bytes, so a count the message cannot hold is refused
    // before anything is reserved for it.
    if (*count > reader.remaining() / 12)
        return bad_message("name reply cut short");
    // With 100 bytes left, a count of 8 passes and 9 is refused, since 100 / 12 is 8.
    entries.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto name = reader.string();
        // Not kept, but it must be read to bring the reader to the attributes behind it.
        auto long_name = reader.string();
        if (!name || !long_name)
            return bad_message("name reply cut short");
        auto attributes = read_attributes(reader);
        if (!attributes)
            return bad_message("name reply cut short");
        entries.push_back(DirectoryEntry { std::string(*name), *attributes });
    }
    return std::optional(std::move(entries));
}

Result<DataChunk> data_reply(Message&& reply)
{
    if (reply.type() == MessageType::Status) {
        if (is_end_of_file(reply))
            return DataChunk {};
        return status_failure(reply);
    }
    if (reply.type() != MessageType::Data)
        return unexpected(reply);
    auto reader = reply.fields();
    auto data = reader.string();
    if (!data)
        return bad_message("data reply cut short");
    // `data` points into `reply.bytes`, and moving a short string can relocate its characters, so
    // the position is saved as a number before the move. For three data bytes, the offset is 9 (5
    // of header, 4 of string length) and the length 3.
    auto const offset = static_cast<std::size_t>(data->data() - reply.bytes.data());
    auto const length = data->size();
    return DataChunk { std::move(reply.bytes), offset, length };
}

}
