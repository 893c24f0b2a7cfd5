#pragma once

// How far a transfer has come, told to whoever watches it; commands/ tells the page.

#include <cstdint>

namespace vantrel::sftp {

class TransferProgress {
public:
    virtual ~TransferProgress() = default;

    virtual void report(std::uint64_t transferred, std::uint64_t total) = 0;
    // The last word on the transfer.
    virtual void finish(std::uint64_t transferred, std::uint64_t total) = 0;
};

}
