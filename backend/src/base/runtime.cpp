#include "base/runtime.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <thread>

namespace vantrel {

namespace {

// Before main, so that it comes first: the pools' threads end in static destruction, and
// OpenSSL's own exit handler would otherwise drop the per-thread state they still hold.
bool const crypto_ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

}

unsigned runtime_threads()
{
    return std::max(4u, std::thread::hardware_concurrency());
}

asio::thread_pool& runtime()
{
    static asio::thread_pool pool(runtime_threads());
    return pool;
}

asio::thread_pool& blocking_pool()
{
    static asio::thread_pool pool(4);
    return pool;
}

}
