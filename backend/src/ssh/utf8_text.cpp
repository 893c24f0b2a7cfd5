/*
 * Carries the bytes of a split character in m_tail from one piece to the next.
 */
#include "ssh/utf8_text.h"

#include <utility>

namespace vantrel::ssh {

std::string Utf8StreamDecoder::decode(std::string_view piece)
{
    std::string bytes = std::exchange(m_tail, {});
    bytes.append(piece);
    // With E2 82 held back and AC arriving, all three bytes are decoded together and the tail
    // becomes empty.
    m_tail = bytes.substr(bytes.size() - incomplete_utf8_tail(bytes));
    bytes.resize(bytes.size() - m_tail.size());
    return to_utf8_lossy(bytes);
}

std::string Utf8StreamDecoder::finish()
{
    return to_utf8_lossy(std::exchange(m_tail, {}));
}

}
