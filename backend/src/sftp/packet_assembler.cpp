/*
 * Splits a byte stream into messages that each follow a 4-byte big-endian length. Progress stays
 * in the members between calls, so a length or a message may arrive in several parts.
 * `m_length_filled` below 4 means that a length is being read, 4 that a message is.
 */
#include "sftp/packet_assembler.h"

#include "sftp/sftp_protocol.h"

#include <algorithm>
#include <cstring>

namespace vantrel::sftp {

Result<Unit> PacketAssembler::feed(std::string_view bytes, std::vector<std::string>& complete)
{
    while (!bytes.empty()) {
        if (m_length_filled < 4) {
            auto take = std::min<std::size_t>(4 - m_length_filled, bytes.size());
            std::memcpy(m_length_bytes + m_length_filled, bytes.data(), take);
            m_length_filled += take;
            bytes.remove_prefix(take);
            if (m_length_filled < 4)
                break;
            // Bytes 0, 0, 1, 2 give 258. The checks below come before the buffer is sized, because
            // the peer chose the number.
            std::size_t length = std::size_t(m_length_bytes[0]) << 24 | std::size_t(m_length_bytes[1]) << 16
                | std::size_t(m_length_bytes[2]) << 8 | std::size_t(m_length_bytes[3]);
            if (length == 0)
                return bad_message("empty message from the SFTP server");
            if (length > m_max_length)
                return bad_message("message of " + std::to_string(length) + " bytes from the SFTP server is too long");
            m_packet.resize(length);
            m_packet_filled = 0;
        }
        auto take = std::min(m_packet.size() - m_packet_filled, bytes.size());
        std::memcpy(m_packet.data() + m_packet_filled, bytes.data(), take);
        m_packet_filled += take;
        bytes.remove_prefix(take);
        if (m_packet_filled == m_packet.size()) {
            complete.push_back(std::move(m_packet));
            // A moved-from string has unspecified contents, so the next message starts with a
            // fresh one.
            m_packet = std::string();
            m_length_filled = 0;
        }
    }
    return Unit {};
}

}
