#pragma once

// Wire format of SFTP version 3: message types, flags, status codes, and the encoding of the
// fields a message is made of.

#include "base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::sftp {

inline constexpr std::uint32_t protocol_version = 3;

enum class MessageType : std::uint8_t {
    Init = 1,
    Version = 2,
    Open = 3,
    Close = 4,
    Read = 5,
    Write = 6,
    Opendir = 11,
    Readdir = 12,
    Remove = 13,
    Mkdir = 14,
    Rmdir = 15,
    Realpath = 16,
    Stat = 17,
    Rename = 18,
    Status = 101,
    Handle = 102,
    Data = 103,
    Name = 104,
    Attrs = 105,
    Extended = 200,
    ExtendedReply = 201,
};

namespace open_flags {
inline constexpr std::uint32_t read = 0x01;
inline constexpr std::uint32_t write = 0x02;
inline constexpr std::uint32_t create = 0x08;
inline constexpr std::uint32_t truncate = 0x10;
}

enum class StatusCode : std::uint32_t {
    Ok = 0,
    Eof = 1,
    NoSuchFile = 2,
    PermissionDenied = 3,
    Failure = 4,
    BadMessage = 5,
    NoConnection = 6,
    ConnectionLost = 7,
    OpUnsupported = 8,
};

// "No such file", "Permission denied", "Failure" ...
std::string status_name(std::uint32_t code);

// A failure status as the user reads it: its name, ": " and the server's message.
std::string status_text(std::uint32_t code, std::string_view message);

// Builds one message: length, type, request id, then the fields.
class PacketBuilder {
public:
    // `capacity`: the expected size, so that a large WRITE is copied once.
    explicit PacketBuilder(MessageType type, std::size_t capacity = 64);

    PacketBuilder& add_u8(std::uint8_t);
    PacketBuilder& add_u32(std::uint32_t);
    PacketBuilder& add_u64(std::uint64_t);
    PacketBuilder& add_string(std::string_view);

    // The finished message with its length and request id filled in (INIT carries its
    // version in that place).
    std::string finish(std::uint32_t request_id) &&;

private:
    std::string m_bytes;
};

// Reads the fields of one received message (without its length field). A read past the end
// yields nothing and marks the reader as failed.
class PacketReader {
public:
    explicit PacketReader(std::string_view bytes) : m_rest(bytes) { }

    std::optional<std::uint8_t> u8();
    std::optional<std::uint32_t> u32();
    std::optional<std::uint64_t> u64();
    // A view into the message: valid while the message lives.
    std::optional<std::string_view> string();

    bool at_end() const { return m_rest.empty(); }
    std::size_t remaining() const { return m_rest.size(); }

private:
    std::string_view m_rest;
};

// What a reply that breaks the protocol fails with.
Failure bad_message(std::string_view what);

}
