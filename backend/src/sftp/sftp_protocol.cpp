/*
 * Encodes and decodes SFTP messages as big-endian integers and length-prefixed strings, and turns
 * status codes into text. A builder reserves the header, appends fields in call order and patches
 * the header at the end; a reader consumes its view from the front, so fields must be read in wire
 * order.
 */
#include "sftp/sftp_protocol.h"

namespace vantrel::sftp {

std::string status_name(std::uint32_t code)
{
    switch (static_cast<StatusCode>(code)) {
    case StatusCode::Ok:
        return "Ok";
    case StatusCode::Eof:
        return "Eof";
    case StatusCode::NoSuchFile:
        return "No such file";
    case StatusCode::PermissionDenied:
        return "Permission denied";
    case StatusCode::Failure:
        return "Failure";
    case StatusCode::BadMessage:
        return "Bad message";
    case StatusCode::NoConnection:
        return "No connection";
    case StatusCode::ConnectionLost:
        return "Connection lost";
    case StatusCode::OpUnsupported:
        return "Op unsupported";
    }
    // The enum has a fixed underlying type, so casting an unlisted code is well defined and lands
    // here: 9 gives "Unknown status 9".
    return "Unknown status " + std::to_string(code);
}

std::string status_text(std::uint32_t code, std::string_view message)
{
    return status_name(code) + ": " + std::string(message);
}

namespace {

void append_u32(std::string& out, std::uint32_t value)
{
    char const bytes[4] = {
        static_cast<char>(value >> 24), static_cast<char>(value >> 16),
        static_cast<char>(value >> 8), static_cast<char>(value),
    };
    out.append(bytes, 4);
}

void put_u32(std::string& out, std::size_t at, std::uint32_t value)
{
    // Overwrites four bytes that must already exist; the nine header bytes laid down by the
    // constructor guarantee that for both calls in finish.
    out[at] = static_cast<char>(value >> 24);
    out[at + 1] = static_cast<char>(value >> 16);
    out[at + 2] = static_cast<char>(value >> 8);
    out[at + 3] = static_cast<char>(value);
}

}

PacketBuilder::PacketBuilder(MessageType type, std::size_t capacity)
{
    m_bytes.reserve(capacity);
    // Placeholders for the length and, after the type byte, the request id; finish relies on their
    // offsets 0 and 5.
    append_u32(m_bytes, 0);
    m_bytes.push_back(static_cast<char>(type));
    append_u32(m_bytes, 0);
}

PacketBuilder& PacketBuilder::add_u8(std::uint8_t value)
{
    m_bytes.push_back(static_cast<char>(value));
    return *this;
}

PacketBuilder& PacketBuilder::add_u32(std::uint32_t value)
{
    append_u32(m_bytes, value);
    return *this;
}

PacketBuilder& PacketBuilder::add_u64(std::uint64_t value)
{
    append_u32(m_bytes, static_cast<std::uint32_t>(value >> 32));
    append_u32(m_bytes, static_cast<std::uint32_t>(value));
    return *this;
}

PacketBuilder& PacketBuilder::add_string(std::string_view value)
{
    append_u32(m_bytes, static_cast<std::uint32_t>(value.size()));
    m_bytes.append(value);
    return *this;
}

std::string PacketBuilder::finish(std::uint32_t request_id) &&
{
    // The length field does not count itself: a message with one u32 field holds 4 + 1 + 4 + 4 =
    // 13 bytes and announces 9.
    put_u32(m_bytes, 0, static_cast<std::uint32_t>(m_bytes.size() - 4));
    put_u32(m_bytes, 5, request_id);
    return std::move(m_bytes);
}

std::optional<std::uint8_t> PacketReader::u8()
{
    if (m_rest.empty())
        return std::nullopt;
    auto value = static_cast<std::uint8_t>(m_rest[0]);
    m_rest.remove_prefix(1);
    return value;
}

std::optional<std::uint32_t> PacketReader::u32()
{
    if (m_rest.size() < 4) {
        // Dropping the leftover bytes makes later reads fail too, so a caller may read several
        // fields and check them afterwards.
        m_rest = {};
        return std::nullopt;
    }
    // Going through unsigned char prevents sign extension where char is signed: 0xFF must widen to
    // 255, not to 0xFFFFFFFF.
    auto byte = [this](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(m_rest[i])); };
    std::uint32_t value = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    m_rest.remove_prefix(4);
    return value;
}

std::optional<std::uint64_t> PacketReader::u64()
{
    // With six bytes left, the high half takes four and the low half fails, which empties the
    // reader.
    auto high = u32();
    auto low = u32();
    if (!high || !low)
        return std::nullopt;
    return static_cast<std::uint64_t>(*high) << 32 | *low;
}

std::optional<std::string_view> PacketReader::string()
{
    auto length = u32();
    // The announced length is checked against what is left before slicing: a length of 10 with 3
    // bytes remaining fails.
    if (!length || *length > m_rest.size()) {
        m_rest = {};
        return std::nullopt;
    }
    auto value = m_rest.substr(0, *length);
    m_rest.remove_prefix(*length);
    return value;
}

Failure bad_message(std::string_view what)
{
    return fail("Bad message: " + std::string(what));
}

}
