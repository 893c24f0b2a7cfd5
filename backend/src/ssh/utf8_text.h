#pragma once

// Text from bytes that programs print: output is not always valid UTF-8, and the page only
// takes valid text, so every invalid sequence becomes U+FFFD.

#include "base/utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::ssh {

// The name this folder's code uses for `to_utf8_lossy`.
inline std::string decode_utf8_lossy(std::string_view bytes)
{
    return to_utf8_lossy(bytes);
}

// Decodes a byte stream read in pieces. A character whose bytes are split between two
// pieces is kept whole: the incomplete tail of a piece waits for the next one.
class Utf8StreamDecoder {
public:
    // The text of what was held back and `piece`, without a new incomplete tail.
    std::string decode(std::string_view piece);

    // The end of the stream: what is still held back, as U+FFFD (empty when nothing is).
    std::string finish();

    // Bytes held back from the last piece (0 to 3).
    std::size_t pending() const { return m_tail.size(); }

private:
    std::string m_tail;
};

}
