#pragma once

// Cuts the received byte stream into whole messages. Each message is copied once, straight
// into its own buffer, however the stream split it.

#include "base/result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::sftp {

class PacketAssembler {
public:
    explicit PacketAssembler(std::size_t max_length) : m_max_length(max_length) { }

    // Takes the next bytes and appends each message they complete (without its length field)
    // to `complete`. Fails on an empty message or one longer than the limit: a peer that sends
    // it cannot be followed any further.
    Result<Unit> feed(std::string_view bytes, std::vector<std::string>& complete);

private:
    std::size_t m_max_length;
    unsigned char m_length_bytes[4] {};
    std::size_t m_length_filled { 0 };
    std::string m_packet;
    std::size_t m_packet_filled { 0 };
};

}
